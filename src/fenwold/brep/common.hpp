#pragma once
// The library class of fenwold_brep. initialize() registers it in the
// process-wide registry on first use and initialises, in this order, the
// corner, 3D line, 3D surface and solid libraries below it, once per
// process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldBRep : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldBRep";

        FenwoldBRep() = default;
        ~FenwoldBRep() override;

        static void initialize()
        {
            find_or_create_library< FenwoldBRep >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
