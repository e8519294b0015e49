/*
 * Gives scratchRoot() its path from a macro the build defines.
 */
#include "support/scratch.h"

namespace testing_support {

QString scratchRoot() { return QStringLiteral(TAVRIN_TEST_SCRATCH_DIR); }

}  // namespace testing_support
