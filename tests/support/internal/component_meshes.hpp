#pragma once
// A walk over the mesh of every component of a model, shared by the tying
// tools and the validator.

#include <type_traits>

#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::detail
{
    /// Calls visit(component, mesh) for every corner, line, surface and, in
    /// a BRep, block, in model order. Every mesh kind offers nb_vertices()
    /// and point(v).
    template < typename Model, typename Visitor >
    void visit_component_meshes( const Model& model, Visitor&& visit )
    {
        for( const auto& corner : model.corners() )
        {
            visit( corner, corner.mesh() );
        }
        for( const auto& line : model.lines() )
        {
            visit( line, line.mesh() );
        }
        for( const auto& surface : model.surfaces() )
        {
            visit( surface, surface.mesh() );
        }
        if constexpr( std::is_same_v< Model, BRep > )
        {
            for( const auto& block : model.blocks() )
            {
                visit( block, block.mesh() );
            }
        }
    }
} // namespace morvel::detail
