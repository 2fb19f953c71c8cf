#pragma once

// Turns a motion controller's raw samples (gyro in degrees per second, acceleration in g, and the
// time since the previous sample) into a calibrated rotation rate and a gravity estimate.
//
// The gyro's bias is learnt two ways: while the controller lies still, the bias is the rate it
// reports; while it moves, the difference between where the gyro says gravity went and where the
// accelerometer sees it moves the bias (only the part of the bias across gravity can be seen so).
// Gravity is followed by a complementary filter: the gyro turns the estimate, the accelerometer
// pulls it back while its reading is near 1 g.
//
// Frames: every vector is in the controller's own axes. The gravity estimate is a unit vector in the
// direction gravity pulls (an accelerometer at rest reads the opposite direction).

namespace motion {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Settings {
    // Stillness: the gyro and the accelerometer stay near their recent means, and the gyro turns
    // slower than any real turn the player makes.
    float still_gyro_deviation = 1.0f;   // degrees per second from the recent mean
    float still_accel_deviation = 0.02f; // g from the recent mean
    float still_rate_limit = 8.0f;       // degrees per second; faster rates are never taken for bias
    float still_settle_time = 0.5f;      // seconds of stillness before the bias is learnt
    float smoothing_time = 0.2f;         // seconds: time constant of the recent means
    float calibration_time = 1.0f;       // seconds: time constant of the bias while still
    // Fusion.
    float gravity_time = 0.5f;           // seconds: how fast the accelerometer pulls the gravity estimate
    float fusion_gain = 0.5f;            // per second: how fast the gravity error moves the bias
    float accel_tolerance = 0.15f;       // g: a reading further than this from 1 g is not trusted
};

// Which automatic calibrations run (a bit set). None leaves the bias where it is.
enum CalibrationMode : unsigned {
    calibrate_none = 0,
    calibrate_while_still = 1,
    calibrate_by_fusion = 2,
};

class MotionState {
public:
    explicit MotionState(const Settings& settings = {});

    void set_calibration_mode(unsigned modes) { modes_ = modes; }
    unsigned calibration_mode() const { return modes_; }

    // One sample. A sample of six zeros (a sensor that reports nothing) and one with a value that is
    // not finite are ignored; a negative or non-finite dt counts as 0, and dt 0 changes no estimate
    // that depends on time.
    void process(const Vec3& gyro_dps, const Vec3& accel_g, float dt);

    // The last processed sample's rate without the learnt bias, in degrees per second.
    Vec3 calibrated_gyro() const { return calibrated_; }
    // Unit vector in the direction gravity pulls; straight down the controller's -y before any sample.
    Vec3 gravity() const { return gravity_; }
    Vec3 gyro_bias() const { return bias_; }
    bool is_still() const { return still_time_ >= settings_.still_settle_time; }

    // The calibrated rate as the player means it: x the pitch rate, y the yaw about the world's
    // vertical, whichever way the controller is held. w = gravity y * gyro y + gravity z * gyro z;
    // y = s * min(|w| * yaw_relax, sqrt(gyro y^2 + gyro z^2)), s = -1 for w > 0 and +1 otherwise.
    void player_space_gyro(float yaw_relax, float* x, float* y) const;

    // Forgets every estimate (the bias included); the settings and modes stay.
    void reset();

private:
    Settings settings_;
    unsigned modes_ = calibrate_none;
    Vec3 bias_{};
    Vec3 calibrated_{};
    Vec3 gravity_{0.0f, -1.0f, 0.0f};
    bool have_gravity_ = false;
    Vec3 mean_gyro_{};
    Vec3 mean_accel_{};
    bool have_means_ = false;
    float still_time_ = 0.0f;
};

} // namespace motion
