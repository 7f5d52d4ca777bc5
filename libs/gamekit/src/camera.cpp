/*
 * Combines a camera's view and its perspective into one matrix; the field of view is vertical, and
 * aspect is width over height.
 */
#include <orvane/gamekit/camera.hpp>

#include <glm/gtc/matrix_transform.hpp>

namespace orvane::gamekit {

glm::mat4 camera_matrix(Camera3D const& camera, float aspect)
{
    auto const projection = glm::perspective(glm::radians(camera.fov_y_degrees), aspect, camera.near_plane, camera.far_plane);
    return projection * glm::lookAt(camera.position, camera.target, camera.up);
}

} // namespace orvane::gamekit
