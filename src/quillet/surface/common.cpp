/*
 * Initialising this library first initialises the platform model library it builds on.
 */
#include <quillet/surface/common.hpp>

#include <lumbra/model/lumbra_model.hpp>

namespace morvel
{
    QuilletSurface::~QuilletSurface() = default;

    void QuilletSurface::do_initialize()
    {
        LumbraModel::initialize();
    }
} // namespace morvel
