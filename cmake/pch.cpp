// The target that parses one of the precompiled headers; libraries and test programs reuse its result.
