// Feeds arbitrary text to the metric constraints reader. Every input must
// either fail with a JSON or LumbraException error, leaving the values as
// they were, or be taken in whole: then every value obeys the setters'
// rules, stored component sizes are kept, and writing the values and reading
// them back into fresh values gives them again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include <fenwold/metric/internal/constraints_file.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using morvel::detail::ComponentMetrics;
    using morvel::detail::MetricConstraintsValues;

    const morvel::uuid STORED_CORNER{ "00000000-0000-4000-8000-000000000001" };

    MetricConstraintsValues stored_values()
    {
        MetricConstraintsValues values;
        values.default_metric = 2.;
        values.gradation = 1.3;
        values.corners.emplace( STORED_CORNER, 0.5 );
        return values;
    }

    void require( bool condition, const char* what )
    {
        if( !condition )
        {
            std::fprintf( stderr, "constraints reader: %s\n", what );
            std::abort();
        }
    }

    bool valid_size( double size )
    {
        return size > morvel::detail::METRIC_EPSILON && std::isfinite( size );
    }

    bool valid_sizes( const ComponentMetrics& sizes )
    {
        for( const auto& [id, size] : sizes )
        {
            if( !valid_size( size ) )
            {
                return false;
            }
        }
        return true;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(
    const std::uint8_t* data, std::size_t size )
{
    const auto before = stored_values();
    auto values = before;
    std::istringstream input{ std::string{
        reinterpret_cast< const char* >( data ), size } };
    try
    {
        morvel::detail::read_constraints( input, values );
    }
    catch( const nlohmann::json::exception& )
    {
        require( values == before, "a failed read changed the values" );
        return 0;
    }
    catch( const morvel::LumbraException& )
    {
        require( values == before, "a failed read changed the values" );
        return 0;
    }
    require( values.default_metric == 0. || valid_size( values.default_metric ),
        "default out of range" );
    require( values.gradation > 1. && std::isfinite( values.gradation ),
        "gradation out of range" );
    require( valid_sizes( values.corners ) && valid_sizes( values.lines )
                 && valid_sizes( values.surfaces )
                 && valid_sizes( values.blocks ),
        "size out of range" );
    require( values.corners.at( STORED_CORNER ) == 0.5,
        "a stored size was replaced" );

    std::stringstream file;
    morvel::detail::write_constraints( file, values );
    MetricConstraintsValues again;
    morvel::detail::read_constraints( file, again );
    require( again == values, "written values read back differently" );
    return 0;
}
