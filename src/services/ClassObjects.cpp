/*
 * Makes objects by ProgID through the class registry that the process shares.
 */
#include "services/ClassObjects.h"

#include "os/ClassRegistry.h"
#include "os/Process.h"

namespace dtm {

std::shared_ptr<os::Object> CreateObject(std::string_view progId) {
    return os::Process::instance().classes().create(progId);
}

} // namespace dtm
