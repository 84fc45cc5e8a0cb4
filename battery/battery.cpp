#include "battery/battery.h"

namespace kal {

bool DispatchBatteryKey(ProgramState& /*state*/, char /*key*/) { return false; }

}  // namespace kal
