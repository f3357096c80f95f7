#pragma once
// The library object of lumbra_model.

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class LumbraModel : public Library
    {
        friend LumbraModel& find_or_create_library< LumbraModel >();

    public:
        static void initialize()
        {
            find_or_create_library< LumbraModel >().call_initialize(
                "LumbraModel" );
        }

    protected:
        /// Nothing to set up: the model classes need no registration, and
        /// the libraries below this one have no library object of their own.
        void do_initialize() override;

    private:
        LumbraModel() = default;
    };
} // namespace morvel
