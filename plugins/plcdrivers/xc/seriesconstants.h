#pragma once

// Thinget XC series.
namespace Series {
constexpr const char *testRequest = "01 03 44 00 00 01 90 FA";
constexpr const char *statusRead = "0344000001";
constexpr const char *registerWrite = "104428000102";
constexpr const char *identityRequest = "0111C02C";      // empty: no identity answer
constexpr const char *identityAnswer = "01110110FF00BC";
constexpr const char *defaultStatus = "01030200023985";
} // namespace Series
