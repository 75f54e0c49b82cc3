#include "engine/SeqPattern.h"

namespace vx
{

SeqPattern defaultSeqPattern() { return {}; }
SeqPattern factoryPatternSteps (int) { return {}; }

} // namespace vx
