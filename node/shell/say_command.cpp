// Chat sending. Not built yet: chat lines are ignored.
#include "node/shell/say_command.h"

namespace vn {

void say_command() {}

}  // namespace vn
