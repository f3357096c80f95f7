#pragma once
// The generator checks its own state with assertions that end the process
// when they fail, also on some valid boundaries (nearly coplanar points
// rounded off their plane). While a GeneratorCallScope lives in a thread,
// a failed assertion of the generator called from that thread throws the
// generator's internal error code instead, as its other failures do; any
// other failed assertion ends the process as usual.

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
