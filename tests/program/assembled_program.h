#pragma once
// The assembled-program fixture lives with the other shared test helpers.
#include "support/assembled_program.h"
