// Placeholder until the extraction tables land.
#include <gtest/gtest.h>
