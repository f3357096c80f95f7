#pragma once
// The generator checks its own state with assertions that end the process
// when they fail, also on some valid boundaries (nearly coplanar points
// rounded off their plane). While a GeneratorCallScope lives in a thread,
// a failed assertion of the generator called from that thread throws the
// generator's internal error code instead, as its other failures do,
// whatever the order of the program's libraries; any other failed
// assertion ends the process as usual. The first scope of the process
// redirects the generator library's own reference to the assertion
// handler; where that reference cannot be found or written, the
// generator's failed assertions end the process.

namespace morvel::detail
{
    class GeneratorCallScope
    {
    public:
        GeneratorCallScope();
        ~GeneratorCallScope();
        GeneratorCallScope( const GeneratorCallScope& ) = delete;
        GeneratorCallScope& operator=( const GeneratorCallScope& ) = delete;
    };
} // namespace morvel::detail
