// This format's reader on real archives and on hand-made and damaged ones.
#include <gtest/gtest.h>

#include "fixtures.h"
