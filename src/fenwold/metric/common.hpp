#pragma once
// The library class of fenwold_metric. initialize() registers it in the
// process-wide registry on first use and initialises the platform model
// library below it, once per process.

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldMetric : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldMetric";

        ~FenwoldMetric() override;

        static void initialize()
        {
            find_or_create_library< FenwoldMetric >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
