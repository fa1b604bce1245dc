#pragma once

#include <cmath>
#include <numbers>

#include <QString>
#include <QtGlobal>

namespace demo {

// FNV-1a over the text's UTF-8, mixed with a seed. Stable across runs and machines, unlike
// qHash, which is seeded per process: every walk the service makes is derived from it, so
// one seed always gives the same instruments, prices and bars.
inline quint64 stable_hash(quint64 seed, const QString &text)
{
    quint64 h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (const char c : text.toUtf8()) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// SplitMix64: eight bytes of state, so every instrument and every cached series can carry
// a generator of its own without a large footprint.
class Rng
{
public:
    Rng() = default;
    explicit Rng(quint64 seed)
        : m_state(seed)
    {
    }

    quint64 next()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double range(double low, double high) { return low + (high - low) * uniform(); }
    // 0 .. n-1
    int below(int n) { return n <= 0 ? 0 : int(uniform() * n); }
    bool chance(double p) { return uniform() < p; }
    // Standard normal (Box-Muller; the first uniform is kept away from 0).
    double normal()
    {
        const double u1 = (double(next() >> 11) + 1.0) * 0x1.0p-53;
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    // A positive factor around 1 whose logarithm is normal with the given spread.
    double lognormal(double spread) { return std::exp(spread * normal() - spread * spread / 2.0); }

private:
    quint64 m_state = 0;
};

} // namespace demo
