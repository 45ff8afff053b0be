#pragma once

// Rows of the device an item or a screen was built for, whichever device is
// current.

#include <QString>

#include <memory>

class RangeValueVO;

namespace DeviceRows {

// The RangeValue row of that device, or an object with the defaults when the
// row does not exist; null only when no object could be made.
std::unique_ptr<RangeValueVO> rangeValue(const QString &deviceKey, int id);

} // namespace DeviceRows
