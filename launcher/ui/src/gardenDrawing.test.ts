import { describe, expect, it } from 'vitest'
import type { Garden, GardenBlock } from './api/records'
import { gardenPolygons, hitTestOf, movedTile } from './gardenDrawing'

// A garden of single sand blocks with the given columns raised: [x, z, height].
function gardenWith(raised: [number, number, number][] = [], side = 17): Garden {
  const columns: GardenBlock[][] = Array.from({ length: side * side }, () => ['sand'])
  for (const [x, z, height] of raised) columns[z * side + x] = Array.from({ length: height }, () => 'moss')
  return { side, maxHeight: 10, world: { version: 1, seed: 6173, columns } }
}

const centre = { x: 8, z: 8 }

// Where the middle of a column's top face is drawn.
function topCentre(x: number, z: number, height: number): [number, number] {
  return [470 + (x - z) * 24, 177 + (x + z) * 10 - height * 16]
}

describe('gardenPolygons', () => {
  it('paints back to front and leaves out faces a neighbour hides', () => {
    const flat = gardenPolygons(gardenWith(), centre)
    // Every tile has a top; only the front rows show their sides.
    expect(flat.filter((polygon) => polygon.fill === '#f2d9a0')).toHaveLength(289)
    expect(flat.filter((polygon) => polygon.fill === '#ab8057')).toHaveLength(17)
    expect(flat.filter((polygon) => polygon.fill === '#ca9f6c')).toHaveLength(17)
    expect(flat[0]!.tile).toEqual({ x: 0, z: 0 })
    expect(flat[flat.length - 1]!.tile).toEqual({ x: 16, z: 16 })

    const selectedTop = flat.filter((polygon) => polygon.lineWidth === 2.5)
    expect(selectedTop).toHaveLength(1)
    expect(selectedTop[0]).toMatchObject({ tile: centre, stroke: '#fff7cd' })
    expect(selectedTop[0]!.points).toEqual([[470, 311], [494, 321], [470, 331], [446, 321]])

    // A column of three beside flat ground shows both sides of its two upper blocks and one top.
    const tower = gardenPolygons(gardenWith([[4, 4, 3]]), centre).filter((polygon) => polygon.tile.x === 4 && polygon.tile.z === 4)
    expect(tower.map((polygon) => polygon.fill)).toEqual(['#4b886f', '#72ad86', '#4b886f', '#72ad86', '#a9dba1'])
  })
})

describe('hitTestOf', () => {
  it('finds the tile drawn in front at a point', () => {
    const hits = (garden: Garden) => hitTestOf(gardenPolygons(garden, centre))
    const flat = hits(gardenWith())
    expect(flat(...topCentre(3, 5, 1))).toEqual({ x: 3, z: 5 })
    expect(flat(...topCentre(16, 16, 1))).toEqual({ x: 16, z: 16 })
    // A corner of a top face counts as inside.
    const [cx, cy] = topCentre(3, 5, 1)
    expect(flat(cx + 24, cy)).not.toBeNull()
    expect(flat(5, 5)).toBeNull()
    expect(flat(470, 520)).toBeNull()

    // A taller column in front hides the top of the tile behind it: the front column is chosen.
    const hidden = hits(gardenWith([[6, 6, 4]]))
    expect(hidden(...topCentre(5, 5, 1))).toEqual({ x: 6, z: 6 })
    expect(hidden(...topCentre(6, 6, 4))).toEqual({ x: 6, z: 6 })
    expect(hits(gardenWith())(...topCentre(5, 5, 1))).toEqual({ x: 5, z: 5 })
  })
})

describe('movedTile', () => {
  it('moves along the keys and keeps each axis inside the garden', () => {
    const cases: [{ x: number; z: number }, string, { x: number; z: number } | null][] = [
      [centre, 'ArrowUp', { x: 7, z: 7 }],
      [centre, 'ArrowDown', { x: 9, z: 9 }],
      [centre, 'ArrowLeft', { x: 7, z: 9 }],
      [centre, 'ArrowRight', { x: 9, z: 7 }],
      [centre, 'w', { x: 8, z: 7 }],
      [centre, 's', { x: 8, z: 9 }],
      [centre, 'a', { x: 7, z: 8 }],
      [centre, 'd', { x: 9, z: 8 }],
      [{ x: 16, z: 8 }, 'ArrowRight', { x: 16, z: 7 }],
      [{ x: 0, z: 0 }, 'ArrowUp', { x: 0, z: 0 }],
      [{ x: 16, z: 16 }, 's', { x: 16, z: 16 }],
      [centre, 'W', null],
      [centre, 'Tab', null],
    ]
    for (const [from, key, to] of cases) expect(movedTile(from, key, 17), `${key} from ${from.x},${from.z}`).toEqual(to)
  })
})
