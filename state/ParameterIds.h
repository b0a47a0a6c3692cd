#pragma once

namespace quorvane::params
{
// The twelve identifiers, as hosts keep them in projects and states and presets carry them. The
// table in state/Parameters.h gives each its row; code that refers to one parameter uses these.
inline constexpr const char* tremoloOn = "tremoloOn";
inline constexpr const char* tremoloSpeed = "tremoloSpeed";
inline constexpr const char* tremoloNote = "tremoloNote";
inline constexpr const char* tremoloSync = "tremoloSync";
inline constexpr const char* tremoloDepth = "tremoloDepth";
inline constexpr const char* tremoloShape = "tremoloShape";
inline constexpr const char* tremoloStereo = "tremoloStereo";
inline constexpr const char* tremoloBalance = "tremoloBalance";
inline constexpr const char* tremoloDrive = "tremoloDrive";
inline constexpr const char* tremoloCrossover = "tremoloCrossover";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* masterBypass = "masterBypass";
} // namespace quorvane::params
