#pragma once
// The library class of fenwold_core. initialize() registers it in the
// process-wide registry on first use and initialises the model modifier
// library below it, once per process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldCore : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldCore";

        FenwoldCore() = default;
        ~FenwoldCore() override;

        static void initialize()
        {
            find_or_create_library< FenwoldCore >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
