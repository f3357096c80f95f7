#pragma once
// How good the block meshes of a model are: the number of active
// tetrahedra, how many have a volume that is not positive, and the worst
// mean-ratio quality, 12 (3 |V|)^(2/3) / (sum of the squared edge lengths):
// 1 for a regular tetrahedron, 0 for a flat one. tetrahedra_shapes adds the
// dihedral angles and the share of poor tetrahedra, apart for tetrahedra
// with no vertex on a surface and for those with one.

#include <algorithm>
#include <array>
#include <vector>

#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/model/brep.hpp>

#include <support/mesh_measures.hpp>

namespace morvel::test
{
    struct TetrahedraFigures
    {
        index_t nb_tetrahedra{ 0 };
        index_t nb_non_positive{ 0 };
        /// 1 when there is no tetrahedron.
        double worst_quality{ 1. };
    };

    /// Mean-ratio quality and signed volume of four points.
    struct TetrahedronMeasure
    {
        double volume{ 0. };
        double quality{ 0. };
    };

    [[nodiscard]] inline TetrahedronMeasure measure_tetrahedron(
        const std::array< Point3D, 4 >& p )
    {
        const Vector3D a{ p[0], p[1] };
        const Vector3D b{ p[0], p[2] };
        const Vector3D c{ p[0], p[3] };
        TetrahedronMeasure measure;
        measure.volume = a.dot( b.cross( c ) ) / 6.;
        double squares = 0.;
        for( local_index_t i = 0; i < 4; i++ )
        {
            for( local_index_t j = i + 1; j < 4; j++ )
            {
                const auto length = Vector3D{ p[i], p[j] }.length();
                squares += length * length;
            }
        }
        measure.quality =
            squares > 0. && measure.volume > 0.
                ? 12. * std::cbrt( 9. * measure.volume * measure.volume )
                      / squares
                : 0.;
        return measure;
    }

    /// The four corners of an active tetrahedron of a block mesh.
    [[nodiscard]] inline std::array< Point3D, 4 > tetrahedron_points(
        const SolidMesh3D& mesh, index_t t )
    {
        std::array< Point3D, 4 > p;
        for( local_index_t k = 0; k < 4; k++ )
        {
            p[k] = mesh.point( mesh.polyhedron_vertex( { t, k } ) );
        }
        return p;
    }

    /// Calls visit( block, mesh, t ) for every active tetrahedron of every
    /// block mesh.
    template < typename Visit >
    void for_each_tetrahedron( const BRep& model, Visit visit )
    {
        for( const auto& block : model.blocks() )
        {
            const auto& mesh = block.mesh();
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                if( mesh.is_polyhedron_active( t )
                    && mesh.nb_polyhedron_vertices( t ) == 4 )
                {
                    visit( block, mesh, t );
                }
            }
        }
    }

    [[nodiscard]] inline TetrahedraFigures tetrahedra_figures(
        const BRep& model )
    {
        TetrahedraFigures figures;
        for_each_tetrahedron( model, [&figures]( const Block3D& /*block*/,
                                         const SolidMesh3D& mesh, index_t t ) {
            const auto measure =
                measure_tetrahedron( tetrahedron_points( mesh, t ) );
            figures.nb_tetrahedra++;
            if( !( measure.volume > 0. ) )
            {
                figures.nb_non_positive++;
            }
            figures.worst_quality =
                std::min( figures.worst_quality, measure.quality );
        } );
        return figures;
    }

    struct TetrahedraShape
    {
        index_t nb_tetrahedra{ 0 };
        /// Interior dihedral angles in degrees; 180 and 0 when there is no
        /// tetrahedron.
        double min_dihedral{ 180. };
        double max_dihedral{ 0. };
        /// 1 when there is no tetrahedron.
        double worst_quality{ 1. };
        /// Share of tetrahedra of mean ratio below 0.2.
        double share_below_0_2{ 0. };
    };

    struct TetrahedraShapes
    {
        /// Tetrahedra with no vertex tied to a surface vertex.
        TetrahedraShape interior;
        /// Tetrahedra with at least one.
        TetrahedraShape boundary;
    };

    [[nodiscard]] inline TetrahedraShapes tetrahedra_shapes( const BRep& model )
    {
        std::vector< bool > on_surface( model.nb_unique_vertices(), false );
        for( const auto& surface : model.surfaces() )
        {
            for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
            {
                const auto unique =
                    model.unique_vertex( { surface.component_id(), v } );
                if( unique != NO_ID )
                {
                    on_surface[unique] = true;
                }
            }
        }
        TetrahedraShapes shapes;
        std::array< index_t, 2 > nb_below{ 0, 0 };
        for_each_tetrahedron( model, [&]( const Block3D& block,
                                         const SolidMesh3D& mesh, index_t t ) {
            bool on_boundary = false;
            for( local_index_t k = 0; k < 4; k++ )
            {
                const auto unique = model.unique_vertex( { block.component_id(),
                    mesh.polyhedron_vertex( { t, k } ) } );
                on_boundary =
                    on_boundary || ( unique != NO_ID && on_surface[unique] );
            }
            auto& shape = on_boundary ? shapes.boundary : shapes.interior;
            const auto p = tetrahedron_points( mesh, t );
            const auto measure = measure_tetrahedron( p );
            shape.nb_tetrahedra++;
            shape.worst_quality =
                std::min( shape.worst_quality, measure.quality );
            if( measure.quality < 0.2 )
            {
                nb_below[on_boundary ? 1 : 0]++;
            }
            // The angle at edge (i, j) between the faces through its two
            // other corners k and l.
            for( local_index_t i = 0; i < 4; i++ )
            {
                for( local_index_t j = i + 1; j < 4; j++ )
                {
                    const auto k = static_cast< local_index_t >(
                        i == 0 ? ( j == 1 ? 2 : 1 ) : 0 );
                    const auto l =
                        static_cast< local_index_t >( 6 - i - j - k );
                    const Vector3D edge{ p[i], p[j] };
                    const Vector3D to_k{ p[i], p[k] };
                    const Vector3D to_l{ p[i], p[l] };
                    const auto normal_k = edge.cross( to_k );
                    const auto normal_l = edge.cross( to_l );
                    const auto angle = degrees_between( normal_k, normal_l );
                    shape.min_dihedral = std::min( shape.min_dihedral, angle );
                    shape.max_dihedral = std::max( shape.max_dihedral, angle );
                }
            }
        } );
        for( const auto group : { 0, 1 } )
        {
            auto& shape = group == 0 ? shapes.interior : shapes.boundary;
            if( shape.nb_tetrahedra > 0 )
            {
                shape.share_below_0_2 = static_cast< double >( nb_below[group] )
                                        / shape.nb_tetrahedra;
            }
        }
        return shapes;
    }
} // namespace morvel::test
