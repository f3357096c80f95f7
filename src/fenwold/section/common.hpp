#pragma once
// The library class of fenwold_section. initialize() registers it in the
// process-wide registry on first use and initialises, once per process, the
// stage libraries the section driver runs: fenwold_corner, fenwold_line2d
// and fenwold_surface2d, in that order (and through them the libraries
// below them).

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldSection : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldSection";

        FenwoldSection() = default;
        ~FenwoldSection() override;

        static void initialize()
        {
            find_or_create_library< FenwoldSection >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
