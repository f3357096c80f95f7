#pragma once
// The library class of quillet_surface. initialize() registers it in the
// process-wide registry on first use and initialises the platform model
// library below it, once per process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class QuilletSurface : public Library
    {
    public:
        static constexpr std::string_view library_name = "QuilletSurface";

        QuilletSurface() = default;
        ~QuilletSurface() override;

        static void initialize()
        {
            find_or_create_library< QuilletSurface >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
