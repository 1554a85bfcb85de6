// Platforms without a direct path: every present goes through Qt's painting.
#include "toolkit/qt/DirectPresent.h"

namespace toolkit::qt {

std::unique_ptr<DirectPresent> CreateDirectPresent(QWidget&)
{
    return nullptr;
}

}
