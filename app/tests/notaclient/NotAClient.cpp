// A shared library that loads like any other and has none of the database client's
// functions: a test puts it where the client is looked for first.

extern "C" int qx_not_a_client()
{
    return 0;
}
