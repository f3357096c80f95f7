#pragma once
// A three-dimensional boundary representation: corners, lines, surfaces
// and blocks, their relationships and their unique vertices. Edited through
// BRepBuilder. See model_base.hpp for what every query promises.

#include <lumbra/model/block.hpp>
#include <lumbra/model/model_base.hpp>

namespace morvel
{
    class BRep : public detail::ModelBase< 3 >
    {
    public:
        /// An empty model with a new id.
        BRep();

        using ModelBase::boundaries;
        using ModelBase::incidences;
        using ModelBase::internal_corners;
        using ModelBase::internal_lines;

        [[nodiscard]] index_t nb_blocks() const;
        [[nodiscard]] ComponentRange< Block3D > blocks() const;
        [[nodiscard]] const Block3D& block( const uuid& id ) const;

        [[nodiscard]] ComponentRange< Surface3D > boundaries(
            const Block3D& block ) const;
        [[nodiscard]] ComponentRange< Block3D > incidences(
            const Surface3D& surface ) const;
        [[nodiscard]] ComponentRange< Corner3D > internal_corners(
            const Block3D& block ) const;
        [[nodiscard]] ComponentRange< Line3D > internal_lines(
            const Block3D& block ) const;
        [[nodiscard]] ComponentRange< Surface3D > internal_surfaces(
            const Block3D& block ) const;
        [[nodiscard]] ComponentRange< Block3D > embedding_blocks(
            const Corner3D& corner ) const;
        [[nodiscard]] ComponentRange< Block3D > embedding_blocks(
            const Line3D& line ) const;
        [[nodiscard]] ComponentRange< Block3D > embedding_blocks(
            const Surface3D& surface ) const;
    };
} // namespace morvel
