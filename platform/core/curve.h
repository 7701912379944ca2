#pragma once
// A keyframed response curve: keys with time, value and in / out tangents, evaluated as a cubic Hermite
// between neighbouring keys and held flat before the first and after the last key.
#include <cstddef>
#include <vector>

namespace platform {

struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class ResponseCurve {
public:
    ResponseCurve() = default;
    explicit ResponseCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {}

    // The identity on 0..1: keys (0, 0) and (1, 1) with all tangents 1.
    static ResponseCurve linear01() { return ResponseCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}); }

    float evaluate(float t) const {
        if (keys_.empty()) return 0;
        if (t <= keys_.front().time) return keys_.front().value;
        if (t >= keys_.back().time) return keys_.back().value;
        size_t i = 1;
        while (keys_[i].time < t) ++i;
        const CurveKey& a = keys_[i - 1];
        const CurveKey& b = keys_[i];
        float dt = b.time - a.time;
        if (dt <= 0) return b.value;
        float s = (t - a.time) / dt;
        float s2 = s * s, s3 = s2 * s;
        float h00 = 2 * s3 - 3 * s2 + 1;
        float h10 = s3 - 2 * s2 + s;
        float h01 = -2 * s3 + 3 * s2;
        float h11 = s3 - s2;
        return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
    }
    float operator()(float t) const { return evaluate(t); }

    const std::vector<CurveKey>& keys() const { return keys_; }
    // Keys are kept sorted by time.
    void setKeys(std::vector<CurveKey> keys);

private:
    std::vector<CurveKey> keys_;
};

inline void ResponseCurve::setKeys(std::vector<CurveKey> keys) {
    keys_ = std::move(keys);
    for (size_t i = 1; i < keys_.size(); ++i)
        for (size_t j = i; j > 0 && keys_[j].time < keys_[j - 1].time; --j) std::swap(keys_[j], keys_[j - 1]);
}

}  // namespace platform
