#include "motion/motion_state.hpp"

#include <algorithm>
#include <cmath>

namespace motion {

namespace {

constexpr float radians_per_degree = 0.017453292519943295f;
constexpr float degrees_per_radian = 57.29577951308232f;
constexpr float tiny = 1e-6f;

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
bool finite(Vec3 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// v turned by the rotation vector r (axis times angle in radians).
Vec3 rotate(Vec3 v, Vec3 r) {
    const float angle = length(r);
    if (angle < tiny) {
        return v + cross(r, v);
    }
    const Vec3 k = r * (1.0f / angle);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return v * c + cross(k, v) * s + k * (dot(k, v) * (1.0f - c));
}

// The share of the way a first-order filter of time constant `time` moves in dt: 0 for dt 0.
float blend(float dt, float time) {
    return time > 0.0f ? dt / (time + dt) : 1.0f;
}

} // namespace

MotionState::MotionState(const Settings& settings) : settings_(settings) {}

void MotionState::reset() {
    const unsigned modes = modes_;
    *this = MotionState(settings_);
    modes_ = modes;
}

void MotionState::process(const Vec3& gyro, const Vec3& accel, float dt) {
    if (gyro == Vec3{} && accel == Vec3{}) {
        return; // a sensor that reports nothing
    }
    if (!finite(gyro) || !finite(accel)) {
        return;
    }
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        dt = 0.0f;
    }

    // Stillness: both sensors near their recent means and no real turn.
    if (!have_means_) {
        mean_gyro_ = gyro;
        mean_accel_ = accel;
        have_means_ = true;
    }
    const bool steady = length(gyro - mean_gyro_) < settings_.still_gyro_deviation &&
                        length(accel - mean_accel_) < settings_.still_accel_deviation &&
                        length(gyro) < settings_.still_rate_limit;
    const float smoothing = blend(dt, settings_.smoothing_time);
    mean_gyro_ = mean_gyro_ + (gyro - mean_gyro_) * smoothing;
    mean_accel_ = mean_accel_ + (accel - mean_accel_) * smoothing;
    still_time_ = steady ? still_time_ + dt : 0.0f;
    if ((modes_ & calibrate_while_still) != 0 && is_still()) {
        bias_ = bias_ + (mean_gyro_ - bias_) * blend(dt, settings_.calibration_time);
    }

    calibrated_ = gyro - bias_;

    // Gravity: where the gyro turned it, pulled toward what the accelerometer sees.
    const float accel_length = length(accel);
    const bool accel_usable = accel_length > tiny;
    const Vec3 measured = accel_usable ? accel * (-1.0f / accel_length) : gravity_;
    if (!have_gravity_) {
        if (accel_usable) {
            gravity_ = measured;
            have_gravity_ = true;
        }
        return;
    }
    // A vector fixed in the world turns the other way in the controller's frame.
    Vec3 predicted = rotate(gravity_, calibrated_ * (-radians_per_degree * dt));
    if (accel_usable && std::abs(accel_length - 1.0f) < settings_.accel_tolerance) {
        if ((modes_ & calibrate_by_fusion) != 0 && !is_still()) {
            // The turn that takes the gyro's gravity to the measured one is what the gyro over-reported.
            const Vec3 error = cross(predicted, measured);
            bias_ = bias_ + error * (degrees_per_radian * settings_.fusion_gain * dt);
        }
        predicted = predicted + (measured - predicted) * blend(dt, settings_.gravity_time);
    }
    const float predicted_length = length(predicted);
    if (predicted_length > tiny && std::isfinite(predicted_length)) {
        gravity_ = predicted * (1.0f / predicted_length);
    }
}

void MotionState::player_space_gyro(float yaw_relax, float* x, float* y) const {
    const Vec3 g = calibrated_;
    const float world_yaw = gravity_.y * g.y + gravity_.z * g.z;
    const float sign = world_yaw > 0.0f ? -1.0f : 1.0f;
    *x = g.x;
    *y = sign * std::min(std::abs(world_yaw) * yaw_relax, std::sqrt(g.y * g.y + g.z * g.z));
}

} // namespace motion
