#pragma once
// The library class of fenwold_solid. initialize() registers it in the
// process-wide registry on first use and initialises fenwold_metric below
// it, once per process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldSolid : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldSolid";

        FenwoldSolid() = default;
        ~FenwoldSolid() override;

        static void initialize()
        {
            find_or_create_library< FenwoldSolid >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
