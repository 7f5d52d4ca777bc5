// A perspective camera for the 3-D mode of the renderer.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace orvane::gamekit {

struct Camera3D {
    glm::vec3 position { 0, 0, 0 };
    glm::vec3 target { 0, 0, -1 };
    glm::vec3 up { 0, 1, 0 };
    float fov_y_degrees = 70;
    float near_plane = 0.05F;
    float far_plane = 1000;
};

// Projection times view for a viewport of the given aspect ratio (width / height).
[[nodiscard]] glm::mat4 camera_matrix(Camera3D const& camera, float aspect);

} // namespace orvane::gamekit
