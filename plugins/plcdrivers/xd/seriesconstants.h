/*
 * Supplies the hex texts the Thinget driver is built with for XD; only testRequest may contain
 * spaces.
 */
#pragma once

// Thinget XD series.
namespace Series {
constexpr const char *testRequest = "01 03 F5 C0 00 01 B7 FA";
constexpr const char *statusRead = "03F5C00001";
constexpr const char *registerWrite = "10F5E8000102";
constexpr const char *identityRequest = "";
constexpr const char *identityAnswer = "";
constexpr const char *defaultStatus = "01030200023985";
} // namespace Series
