"""Math labels: typical axis labels and a corpus of formulas from papers, textbooks and plotting
galleries, each typeset under both math font sets ("sans" and "stix") to PNG and SVG.

LABELS and CORPUS are also read by the benchmarks and the tests."""
import sys

import _vantrelo_core as vt

# Axis labels, units, subscripts, Greek, function names and styled letters as plots use them.
LABELS = [
    r"$T_{\mathrm{eff}}$ [K]", r"$10^{-3}$", r"$\mu \pm \sigma$", r"$x$", r"$y$", r"$t$ [s]",
    r"$f(x)$", r"$\alpha$", r"$\beta$", r"$\lambda$ [nm]", r"$\omega$ [rad/s]",
    r"$\Delta t$ [ms]", r"$E_{\mathrm{kin}}$ [J]", r"$v_x$ [m/s]", r"$a_{ij}$",
    r"$x_1^2$", r"$x^{2}_{i}$", r"$e^{-x^2}$", r"$\sin x$", r"$\cos(\theta)$",
    r"$\log_{10} N$", r"$\ln(1+x)$", r"$\exp(-t/\tau)$", r"$\sigma^2$", r"$\chi^2$",
    r"$R^2 = 0.98$", r"$p < 0.05$", r"$n = 100$", r"$N_{\mathrm{obs}}$", r"$\rho$ [kg/m$^3$]",
    r"Temperature ($^\circ$C)", r"Pressure [hPa]", r"$\dot{m}$ [kg/s]", r"$\hat{y}$",
    r"$\bar{x}$", r"$\vec{v}$", r"$\mathbf{x}$", r"$\mathbb{R}^n$", r"$\mathcal{L}$",
    r"$\mathrm{d}x$", r"$\partial_t u$", r"$\nabla \cdot \mathbf{E}$", r"$k_B T$",
    r"$\hbar \omega$", r"$m_e c^2$", r"$\Omega_m$", r"$H_0$ [km/s/Mpc]", r"$z$",
    r"$M_\odot$", r"$L_\star$", r"$\log_{10}(M/M_\odot)$", r"$\lambda_{\mathrm{max}}$",
    r"$\epsilon_r$", r"$\mu_0$", r"$\varepsilon$", r"$\phi$ [deg]", r"$\theta$ (rad)",
    r"$\psi(x,t)$", r"$|\psi|^2$", r"$\langle x \rangle$", r"$\delta$", r"$\gamma$",
    r"$\Gamma$", r"$\kappa$", r"$\eta$", r"$\zeta$", r"$\xi$", r"$\tau$ [s]",
    r"$\nu$ [Hz]", r"$f_s$ = 44.1 kHz", r"$S_{xx}(f)$", r"$|H(f)|$ [dB]",
    r"$\angle H(f)$", r"$x[n]$", r"$X(e^{j\omega})$", r"$\mathrm{SNR}$ [dB]",
    r"$\sigma_x \sigma_p \geq \hbar/2$", r"$P(A|B)$", r"$E[X]$", r"$\mathrm{Var}(X)$",
    r"$\theta^\ast$", r"$\hat{\theta}_{\mathrm{MLE}}$", r"$p(x|\theta)$", r"$\mathcal{N}(0,1)$",
    r"$x \sim U(0,1)$", r"$\beta_0 + \beta_1 x$", r"$y = ax + b$", r"$r = 0.87$",
    r"$\mathrm{H_2O}$", r"$\mathrm{CO_2}$ [ppm]", r"$\mathrm{NO_3^-}$", r"$\mathrm{SO_4^{2-}}$",
    r"$\mathrm{Ca^{2+}}$", r"$\mathrm{CH_4}$", r"$\mathrm{O_3}$ [DU]", r"[$\mathrm{Fe/H}$]",
    r"$\mathrm{pH}$", r"$\mathrm{m\,s^{-1}}$", r"$\mathrm{W\,m^{-2}}$", r"$\mathrm{kg\,m^{-3}}$",
    r"$\mathrm{J\,K^{-1}}$", r"$\mu\mathrm{m}$", r"$\mathrm{\mu s}$", r"$\Omega\,\mathrm{cm}$",
    r"Flux [$10^{-17}$ erg s$^{-1}$ cm$^{-2}$]", r"$\times 10^{4}$", r"$10^{6}$", r"$2^{10}$",
    r"$10^{-12}$", r"$1.5 \times 10^{3}$", r"$-\infty$", r"$+\infty$", r"$\pi/2$", r"$2\pi$",
    r"$\sqrt{2}$", r"$\frac{1}{2}$", r"$\sqrt{x^2+y^2}$", r"$\frac{dN}{dE}$",
    r"$\frac{\partial u}{\partial t}$", r"$\sum_i x_i$", r"$\int f\,dx$", r"$\prod_k p_k$",
    r"$\lim_{n \to \infty} a_n$", r"$\max(x, y)$", r"$\min_i d_i$", r"$\arg\max_\theta L$",
    r"$\det A$", r"$\mathrm{tr}\,A$", r"$A^T$", r"$A^{-1}$", r"$\|x\|_2$", r"$x'$",
    r"$f'(x)$", r"$f''(x)$", r"$\dot{x}$", r"$\ddot{x}$", r"$\tilde{f}$", r"$\check{x}$",
    r"$\mathit{Re}$", r"$\mathsf{T}$", r"$\mathtt{x}$", r"$\mathfrak{g}$", r"$\mathbf{F} = m\mathbf{a}$",
    r"$\mathbb{E}[X]$", r"$\mathcal{O}(n \log n)$", r"$n \log n$", r"$O(n^2)$",
    r"$\alpha = 0.05$", r"$\beta = 0.2$", r"$1 - \alpha$", r"$t_{1/2}$", r"$T_{1/2}$ [yr]",
    r"$\tau_{\mathrm{rise}}$", r"$V_{\mathrm{out}}$ [V]", r"$I_{DS}$ [mA]", r"$R_L$ [$\Omega$]",
    r"$C$ [$\mu$F]", r"$L$ [mH]", r"$f_c$", r"$Q$ factor", r"$\omega_0$", r"$\zeta = 0.7$",
    r"$G(s)$", r"$H(z)$", r"$z^{-1}$", r"$s = \sigma + j\omega$", r"$e^{i\pi} + 1 = 0$",
    r"$u_t = \nu u_{xx}$", r"$\Delta x \Delta p$", r"$k_x$ [$\mathrm{\AA^{-1}}$]",
    r"$q$ [nm$^{-1}$]", r"$2\theta$ [deg]", r"$d_{hkl}$", r"$I/I_0$", r"$\epsilon''$",
    r"$\tan\delta$", r"$\sigma_{xx}$ [MPa]", r"$\varepsilon_{yy}$", r"$E$ [GPa]",
    r"$\nu = 0.3$", r"$K_{IC}$", r"$Re_\tau$", r"$y^+$", r"$u^+$", r"$U_\infty$",
    r"$C_D$", r"$C_L$", r"$\alpha$ [deg]", r"$Ma$", r"$St$", r"$Nu$", r"$Pr$",
    r"$\dot{Q}$ [W]", r"$\Delta H$ [kJ/mol]", r"$k_{\mathrm{cat}}$", r"$K_m$ [mM]",
    r"$V_{\mathrm{max}}$", r"$[S]$ (mM)", r"$\mathrm{OD_{600}}$", r"$\log_2$ fold change",
    r"$-\log_{10} p$", r"$R_0$", r"$\beta/\gamma$", r"$N_e$", r"$F_{ST}$", r"$\theta_\pi$",
    r"$h^2$", r"$\sigma_g^2$", r"$\bar{X} \pm \mathrm{SE}$", r"$\mathrm{IC_{50}}$",
    r"Time (h)", r"Distance (km)", r"$\Delta G^\circ$", r"$E^\circ$ [V]", r"$\lambda_{ex}$",
    r"$\Phi_F$", r"$\tau_F$ [ns]", r"$m/z$", r"$\delta$ [ppm]", r"$J$ [Hz]",
    r"$B_0$ [T]", r"$\gamma B_0$", r"$M_z$", r"$T_1$", r"$T_2^*$", r"$\chi''$",
    r"$\alpha_s(M_Z)$", r"$\sqrt{s}$ = 13 TeV", r"$p_T$ [GeV]", r"$\eta$", r"$\Delta R$",
    r"$m_{\gamma\gamma}$ [GeV]", r"$\sigma \times \mathcal{B}$", r"$\mathcal{L}$ [fb$^{-1}$]",
]

# Formulas with fractions, radicals, operators, delimiters, accents, matrices and colour.
CORPUS = [
    r"$E = mc^2$", r"$F = G\frac{m_1 m_2}{r^2}$", r"$\nabla \times \mathbf{B} = \mu_0 \mathbf{J}$",
    r"$\nabla \cdot \mathbf{E} = \frac{\rho}{\epsilon_0}$",
    r"$i\hbar\frac{\partial}{\partial t}\Psi = \hat{H}\Psi$",
    r"$-\frac{\hbar^2}{2m}\nabla^2\psi + V\psi = E\psi$",
    r"$E_n = -\frac{13.6\,\mathrm{eV}}{n^2}$", r"$\lambda = \frac{h}{p}$",
    r"$p = \gamma m v$", r"$\gamma = \frac{1}{\sqrt{1 - v^2/c^2}}$",
    r"$S = k_B \ln \Omega$", r"$PV = nRT$", r"$\Delta S \geq \int \frac{dQ}{T}$",
    r"$Z = \sum_i e^{-\beta E_i}$", r"$\langle E \rangle = -\frac{\partial \ln Z}{\partial \beta}$",
    r"$f(E) = \frac{1}{e^{(E-\mu)/k_BT} + 1}$", r"$B_\nu(T) = \frac{2h\nu^3}{c^2}\frac{1}{e^{h\nu/kT}-1}$",
    r"$\omega = \sqrt{\frac{k}{m}}$", r"$T = 2\pi\sqrt{\frac{L}{g}}$",
    r"$x(t) = A\cos(\omega t + \phi)$", r"$\ddot{x} + 2\zeta\omega_0\dot{x} + \omega_0^2 x = 0$",
    r"$\vec{F} = q(\vec{E} + \vec{v} \times \vec{B})$", r"$\oint \mathbf{E}\cdot d\mathbf{A} = \frac{Q}{\epsilon_0}$",
    r"$\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}$", r"$\int_a^b f(x)\,dx$",
    r"$\iint_S \mathbf{F}\cdot d\mathbf{S}$", r"$\iiint_V \rho\,dV$",
    r"$\sum_{n=1}^{\infty} \frac{1}{n^2} = \frac{\pi^2}{6}$", r"$\prod_{i=1}^{n} p_i$",
    r"$\lim_{x \to 0} \frac{\sin x}{x} = 1$", r"$\frac{d}{dx}e^x = e^x$",
    r"$e^x = \sum_{k=0}^{\infty} \frac{x^k}{k!}$", r"$\binom{n}{k} = \frac{n!}{k!(n-k)!}$",
    r"$(a+b)^n = \sum_{k=0}^n \binom{n}{k} a^k b^{n-k}$",
    r"$\sqrt[3]{x}$", r"$\sqrt[n]{a^m}$", r"$\sqrt{\frac{a}{b}}$", r"$\sqrt{1+\sqrt{1+x}}$",
    r"$x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a}$",
    r"$\left( \frac{1}{2} \right)$", r"$\left[ \frac{a}{b} \right]$",
    r"$\left\{ x : x > 0 \right\}$", r"$\left| \frac{x}{y} \right|$",
    r"$\left\langle \psi | \phi \right\rangle$", r"$\left\lfloor \frac{n}{2} \right\rfloor$",
    r"$\left\lceil \log_2 n \right\rceil$", r"$\left. \frac{df}{dx} \right|_{x=0}$",
    r"$\left(\sum_{i=1}^{n}\frac{a_i}{b_i}\right)$", r"$\left( \int_0^1 f \right)^2$",
    r"$\begin{pmatrix} a & b \\ c & d \end{pmatrix}$",
    r"$\begin{bmatrix} 1 & 0 \\ 0 & 1 \end{bmatrix}$",
    r"$\begin{vmatrix} a & b \\ c & d \end{vmatrix} = ad - bc$",
    r"$\begin{pmatrix} 1 & 2 & 3 \\ 4 & 5 & 6 \\ 7 & 8 & 9 \end{pmatrix}$",
    r"$\begin{Bmatrix} x \\ y \end{Bmatrix}$", r"$\begin{Vmatrix} A \end{Vmatrix}$",
    r"$\begin{matrix} a & b \\ c & d \end{matrix}$",
    r"$|x| = \begin{cases} x & x \geq 0 \\ -x & x < 0 \end{cases}$",
    r"$R = \begin{pmatrix} \cos\theta & -\sin\theta \\ \sin\theta & \cos\theta \end{pmatrix}$",
    r"$\hat{x}$", r"$\widehat{xyz}$", r"$\tilde{\omega}$", r"$\widetilde{AB}$",
    r"$\overline{z}$", r"$\overline{a+b}$", r"$\bar{\nu}_e$", r"$\vec{r}$", r"$\dot{q}$",
    r"$\ddot{\theta}$", r"$\acute{e}$", r"$\grave{a}$", r"$\breve{u}$", r"$\check{c}$",
    r"$\textcolor{#d62728}{x} + 1$", r"$\colorbox{#ffee88}{x^2}$",
    r"$\textcolor{#1f77b4}{\alpha} + \textcolor{#2ca02c}{\beta}$",
    r"$\mu = \frac{1}{N}\sum_{i=1}^N x_i$",
    r"$\sigma^2 = \frac{1}{N-1}\sum_{i=1}^N (x_i - \bar{x})^2$",
    r"$f(x) = \frac{1}{\sigma\sqrt{2\pi}} e^{-\frac{(x-\mu)^2}{2\sigma^2}}$",
    r"$P(A|B) = \frac{P(B|A)P(A)}{P(B)}$", r"$\mathrm{Var}(X) = E[X^2] - E[X]^2$",
    r"$\hat{\beta} = (X^T X)^{-1} X^T y$", r"$L(\theta) = \prod_{i=1}^n p(x_i|\theta)$",
    r"$\chi^2 = \sum_i \frac{(O_i - E_i)^2}{E_i}$", r"$t = \frac{\bar{x} - \mu}{s/\sqrt{n}}$",
    r"$z = \frac{x - \mu}{\sigma}$", r"$\rho_{XY} = \frac{\mathrm{cov}(X,Y)}{\sigma_X \sigma_Y}$",
    r"$H(X) = -\sum_x p(x)\log_2 p(x)$", r"$D_{KL}(P\|Q)$",
    r"$\mathrm{logit}(p) = \ln\frac{p}{1-p}$", r"$\sigma(z) = \frac{1}{1+e^{-z}}$",
    r"$\mathrm{softmax}(z)_i = \frac{e^{z_i}}{\sum_j e^{z_j}}$",
    r"$\nabla_\theta J(\theta)$", r"$\theta \leftarrow \theta - \eta \nabla L$",
    r"$X(f) = \int_{-\infty}^{\infty} x(t) e^{-j2\pi ft}\,dt$",
    r"$X[k] = \sum_{n=0}^{N-1} x[n] e^{-j2\pi kn/N}$",
    r"$H(z) = \frac{b_0 + b_1 z^{-1}}{1 + a_1 z^{-1}}$", r"$|H(j\omega)|^2 = \frac{1}{1+(\omega/\omega_c)^{2n}}$",
    r"$y[n] = \sum_k h[k] x[n-k]$", r"$(f * g)(t) = \int f(\tau) g(t-\tau)\,d\tau$",
    r"$\mathcal{F}\{f\}(\xi)$", r"$\mathcal{L}\{f\}(s) = \int_0^\infty f(t)e^{-st}\,dt$",
    r"$\mathrm{SNR} = 10\log_{10}\frac{P_s}{P_n}$", r"$f_N = \frac{f_s}{2}$",
    r"$\mathrm{2H_2 + O_2 \rightarrow 2H_2O}$", r"$\mathrm{CH_4 + 2O_2 \to CO_2 + 2H_2O}$",
    r"$\mathrm{Fe^{3+} + e^- \rightleftharpoons Fe^{2+}}$", r"$K_a = \frac{[H^+][A^-]}{[HA]}$",
    r"$\mathrm{pH} = -\log_{10}[\mathrm{H^+}]$", r"$\Delta G = \Delta H - T\Delta S$",
    r"$k = A e^{-E_a/RT}$", r"$\mathrm{^{14}C}$", r"$\mathrm{^{235}_{92}U}$",
    r"$v = \frac{V_{max}[S]}{K_m + [S]}$", r"$\frac{dN}{dt} = rN\left(1 - \frac{N}{K}\right)$",
    r"$\frac{\partial u}{\partial t} = D\frac{\partial^2 u}{\partial x^2}$",
    r"$\frac{\partial^2 u}{\partial t^2} = c^2 \nabla^2 u$", r"$\nabla^2 \phi = 0$",
    r"$\rho\left(\frac{\partial \mathbf{u}}{\partial t} + \mathbf{u}\cdot\nabla\mathbf{u}\right) = -\nabla p + \mu\nabla^2\mathbf{u}$",
    r"$Re = \frac{\rho U L}{\mu}$", r"$\tau_w = \mu \left.\frac{\partial u}{\partial y}\right|_{y=0}$",
    r"$a^2 + b^2 = c^2$", r"$\sin^2\theta + \cos^2\theta = 1$", r"$e^{i\theta} = \cos\theta + i\sin\theta$",
    r"$\forall \epsilon > 0\ \exists \delta > 0$", r"$A \subseteq B \cap C$", r"$x \in \mathbb{R}^n$",
    r"$f: \mathbb{R} \to \mathbb{C}$", r"$\neg(p \land q) \equiv \neg p \lor \neg q$",
    r"$A \Rightarrow B$", r"$\emptyset \neq S$", r"$\aleph_0$", r"$\mathbb{N} \subset \mathbb{Z} \subset \mathbb{Q}$",
    r"$\gcd(a, b)$", r"$a \equiv b \pmod{n}$", r"$\lfloor x \rfloor$", r"$\lceil x \rceil$",
    r"$\|\mathbf{v}\| = \sqrt{v_1^2 + v_2^2}$", r"$\mathbf{u} \cdot \mathbf{v} = |u||v|\cos\theta$",
    r"$A\mathbf{x} = \lambda\mathbf{x}$", r"$\det(A - \lambda I) = 0$", r"$\mathrm{tr}(AB) = \mathrm{tr}(BA)$",
    r"$\frac{1}{1+\frac{1}{x}}$", r"$\frac{a}{b}\cdot\frac{c}{d}$", r"$\tfrac{1}{2}\dfrac{3}{4}$",
    r"$\sum\limits_{i=1}^n i = \frac{n(n+1)}{2}$", r"$\displaystyle\sum_{i=1}^n x_i$",
    r"$\displaystyle\int_0^1 x\,dx$", r"$\displaystyle\prod_{p} \frac{1}{1-p^{-s}}$",
    r"$\bigcup_{i} A_i$", r"$\bigcap_{i=1}^n B_i$", r"$\bigoplus_k V_k$",
    r"$x_{i,j}^{(k)}$", r"$a_{n+1} = a_n + d$", r"$F_{n} = F_{n-1} + F_{n-2}$",
    r"$10^{10^{10}}$", r"$e^{-\frac{t}{\tau}}$", r"$2^{-n}$", r"$x^{1/3}$",
    r"$\mathrm{d}s^2 = -c^2\mathrm{d}t^2 + \mathrm{d}x^2$", r"$G_{\mu\nu} + \Lambda g_{\mu\nu} = \frac{8\pi G}{c^4}T_{\mu\nu}$",
    r"$\bar{\psi}(i\gamma^\mu\partial_\mu - m)\psi$", r"$\langle\phi|\hat{A}|\psi\rangle$",
    r"$[\hat{x}, \hat{p}] = i\hbar$", r"$\Delta x\,\Delta p \geq \frac{\hbar}{2}$",
    r"$\mathcal{H} = \sum_{\langle ij\rangle} J\,\mathbf{S}_i\cdot\mathbf{S}_j$",
    r"$\text{if } x > 0$", r"$\text{rate} = \frac{\Delta y}{\Delta x}$",
    r"$\operatorname{sgn}(x)$", r"$\operatorname{erf}(x) = \frac{2}{\sqrt{\pi}}\int_0^x e^{-t^2}dt$",
    r"$\mathbb{P}(X \leq x)$", r"$\mathbf{1}_{A}(x)$", r"$\mathcal{CN}(0, \sigma^2)$",
    r"$\Gamma(z) = \int_0^\infty t^{z-1}e^{-t}\,dt$", r"$\zeta(s) = \sum_{n=1}^\infty n^{-s}$",
]

SIZE = 11
ROW = 26


def sheet(labels: list[str], columns: int, width: float) -> vt.Scene:
    rows = (len(labels) + columns - 1) // columns
    s = vt.Scene(width, rows * ROW + 20)
    col_w = width / columns
    for i, label in enumerate(labels):
        c, r = divmod(i, rows)
        x, y = 8 + c * col_w, 22 + r * ROW
        s.add_math(x, y, label, SIZE)
    return s


def main(out: str) -> None:
    for fontset in ("sans", "stix"):
        vt.set_mathtext_fontset(fontset)
        for name, labels, columns in (("labels", LABELS, 4), ("corpus", CORPUS, 3)):
            s = sheet(labels, columns, 1000 if columns == 4 else 1100)
            with open(f"{out}/math_{name}_{fontset}.png", "wb") as f:
                f.write(s.to_png(dpi=100))
            with open(f"{out}/math_{name}_{fontset}.svg", "w") as f:
                f.write(s.to_svg(dpi=100))
    vt.set_mathtext_fontset("sans")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "out")
