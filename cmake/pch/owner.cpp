// The target that builds one set of precompiled headers compiles this file and nothing else.
