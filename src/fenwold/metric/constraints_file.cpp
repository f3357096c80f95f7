#include <fenwold/metric/internal/constraints_file.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using morvel::detail::ComponentMetrics;
    using morvel::detail::MetricConstraintsValues;

    // The JSON key of each component list, in writing and reading order.
    constexpr std::array< std::pair< std::string_view,
                              ComponentMetrics MetricConstraintsValues::* >,
        4 >
        COMPONENT_LISTS{ { { "corners", &MetricConstraintsValues::corners },
            { "lines", &MetricConstraintsValues::lines },
            { "surfaces", &MetricConstraintsValues::surfaces },
            { "blocks", &MetricConstraintsValues::blocks } } };

    // Unknown keys may hold any JSON; deeper nesting than this is refused
    // as it is read, so that memory stays proportional to the file.
    constexpr int MAX_NESTING = 512;

    /// One JSON value from the stream, as operator>> reads it (text after
    /// it left unread), but refusing nesting deeper than MAX_NESTING with a
    /// parse error.
    nlohmann::json parse_bounded( std::istream& input )
    {
        using Event = nlohmann::json::parse_event_t;
        const nlohmann::json::parser_callback_t limit =
            []( int depth, Event event, const nlohmann::json& ) {
                if( ( event == Event::object_start
                        || event == Event::array_start )
                    && depth >= MAX_NESTING )
                {
                    throw nlohmann::json::parse_error::create( 101, 0,
                        "syntax error while parsing value - nesting deeper "
                        "than "
                            + std::to_string( MAX_NESTING ) + " levels",
                        nullptr );
                }
                return true;
            };
        auto adapter = nlohmann::detail::input_adapter( input );
        nlohmann::json document;
        nlohmann::detail::parser< nlohmann::json, decltype( adapter ) >{
            std::move( adapter ), limit, true, false
        }
            .parse( false, document );
        return document;
    }

    /// Names holding a NUL would name another file than the one checked.
    void check_file_name( std::string_view file_name )
    {
        if( file_name.find( '\0' ) != std::string_view::npos )
        {
            throw morvel::lumbra_exception(
                "[MetricConstraints] File name holds a NUL character" );
        }
        if( !morvel::detail::is_extension_json( file_name ) )
        {
            throw morvel::lumbra_exception(
                "[MetricConstraints] Only json file supported" );
        }
    }

    void check_range( double value, double lower_bound, std::string_view name,
        std::string_view bound_name )
    {
        if( !( value > lower_bound ) )
        {
            throw morvel::lumbra_exception( "[MetricConstraints] ", name,
                " should be larger than ", bound_name, ", provided ", value );
        }
        // JSON has no infinity: such a value would be written as null and
        // could not be read back.
        if( std::isinf( value ) )
        {
            throw morvel::lumbra_exception( "[MetricConstraints] ", name,
                " should be finite, provided ", value );
        }
    }

    /// Integers and floating values; the library's own conversion would
    /// also take a boolean, which is no size.
    double number( const nlohmann::json& value )
    {
        if( !value.is_number() )
        {
            throw nlohmann::json::type_error::create( 302,
                std::string{ "type must be number, but is " }
                    + value.type_name(),
                &value );
        }
        return value.get< double >();
    }

    void output_map( const ComponentMetrics& metrics, nlohmann::json& output )
    {
        output = nlohmann::json::array();
        for( const auto& [id, metric] : metrics )
        {
            output.push_back( { { "id", id.string() }, { "metric", metric } } );
        }
    }

    void read_map( const nlohmann::json& value, std::string_view key,
        ComponentMetrics& metrics )
    {
        if( !value.is_array() )
        {
            throw morvel::lumbra_exception(
                "[MetricConstraints] JSON value is not an array for ", key );
        }
        for( const auto& entry : value )
        {
            const morvel::uuid id{ entry.at( "id" ).get< std::string >() };
            const auto metric = number( entry.at( "metric" ) );
            morvel::detail::check_metric( metric );
            metrics.try_emplace( id, metric );
        }
    }
} // namespace

namespace morvel
{
    namespace detail
    {
        void check_metric( double size )
        {
            if( is_usable_metric_value( size ) )
            {
                return;
            }
            check_range( size, METRIC_EPSILON, "Metric", "epsilon" );
        }

        void check_gradation( double gradation )
        {
            check_range( gradation, 1., "Gradation", "1" );
        }

        std::optional< double > map_value(
            const ComponentMetrics& metrics, const uuid& id )
        {
            const auto found = metrics.find( id );
            if( found == metrics.end() )
            {
                return std::nullopt;
            }
            return found->second;
        }

        bool is_extension_json( std::string_view file_name )
        {
            const auto dot = file_name.rfind( '.' );
            const auto extension = dot == std::string_view::npos
                                       ? file_name
                                       : file_name.substr( dot + 1 );
            return extension == "json";
        }

        void write_constraints(
            std::ostream& output, const MetricConstraintsValues& values )
        {
            // The default object type keeps its keys in ascending order.
            nlohmann::json document;
            document["version"] = 1;
            document["default"] = values.default_metric;
            document["gradation"] = values.gradation;
            for( const auto& [key, metrics] : COMPONENT_LISTS )
            {
                if( !( values.*metrics ).empty() )
                {
                    output_map( values.*metrics, document[std::string{ key }] );
                }
            }
            output << document.dump( 4 ) << '\n';
        }

        void read_constraints(
            std::istream& input, MetricConstraintsValues& values )
        {
            const auto document = parse_bounded( input );
            if( !document.is_object() )
            {
                return;
            }
            // Everything is read into a copy, so that a failure anywhere
            // leaves the stored values as they were.
            auto updated = values;
            if( const auto found = document.find( "default" );
                found != document.end() )
            {
                const auto metric = number( *found );
                if( metric == 0. )
                {
                    updated.default_metric = 0.;
                }
                else
                {
                    check_metric( metric );
                    updated.default_metric = metric;
                }
            }
            if( const auto found = document.find( "gradation" );
                found != document.end() )
            {
                const auto gradation = number( *found );
                check_gradation( gradation );
                updated.gradation = gradation;
            }
            for( const auto& [key, metrics] : COMPONENT_LISTS )
            {
                if( const auto found = document.find( key );
                    found != document.end() )
                {
                    read_map( *found, key, updated.*metrics );
                }
            }
            values = std::move( updated );
        }

        void export_constraints_file(
            std::string_view file_name, const MetricConstraintsValues& values )
        {
            check_file_name( file_name );
            std::ofstream file{ std::string{ file_name },
                std::ios::out | std::ios::trunc };
            if( file )
            {
                write_constraints( file, values );
                file.close();
            }
            if( !file )
            {
                throw lumbra_exception(
                    "[MetricConstraints] Could not write file ", file_name );
            }
        }

        void import_constraints_file(
            std::string_view file_name, MetricConstraintsValues& values )
        {
            check_file_name( file_name );
            const std::string path{ file_name };
            // Only a regular file is opened: reading a directory fails with a
            // stream error, and a FIFO or a device may block or never end.
            // Anything else reads as empty text, as a file that cannot be
            // opened does.
            std::error_code error;
            std::ifstream file;
            if( std::filesystem::is_regular_file(
                    std::filesystem::status( path, error ) ) )
            {
                file.open( path );
            }
            try
            {
                read_constraints( file, values );
            }
            catch( const std::ios_base::failure& )
            {
                std::istringstream empty;
                read_constraints( empty, values );
            }
        }
    } // namespace detail
} // namespace morvel
