// The target that parses test_pch.h once; test programs reuse its result.
