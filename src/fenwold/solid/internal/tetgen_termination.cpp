// The generator reports a failure by calling terminatetetgen(mesh, code),
// which the library build defines as "free the mesh's memory, then throw
// the code". The mesh is a local object of tetrahedralize(), whose
// destructor frees the same memory again while the exception unwinds: the
// process crashes on the double free. The library calls terminatetetgen
// through its procedure linkage table, so the definition below, found
// before the library's own one, replaces it: it only throws, and the
// unwinding destructor frees the memory once.
//
// This file must not include the generator's header, whose inline
// definition this one replaces.

class tetgenmesh;

void terminatetetgen( tetgenmesh* /*mesh*/, int code );

void terminatetetgen( tetgenmesh* /*mesh*/, int code )
{
    throw code;
}
