// 3x3 matrices over colour triples, shared by the conversions and the CVD simulation.
#pragma once

#include "color/color.h"

namespace color {

using Mat3 = std::array<Triple, 3>;  // rows

constexpr Triple mul(const Mat3& m, const Triple& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

}  // namespace color
