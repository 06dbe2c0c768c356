// The target that parses src_pch.h once; the libraries reuse its result.
