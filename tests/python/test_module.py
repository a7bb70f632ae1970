import _vantrelo_core as vt


def test_scene_class_first_in_all():
    assert vt.__all__[0] == "Scene"
