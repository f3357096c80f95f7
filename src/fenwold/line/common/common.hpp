#pragma once
// The library class of fenwold_line_common. initialize() registers it in the
// process-wide registry on first use and initialises fenwold_core below it,
// once per process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldLineCommon : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldLineCommon";

        FenwoldLineCommon() = default;
        ~FenwoldLineCommon() override;

        static void initialize()
        {
            find_or_create_library< FenwoldLineCommon >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
