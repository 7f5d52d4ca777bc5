// The isometric picture of the floating garden on the Voxmere page, and the hit test that maps a point of the
// picture back to the tile drawn there. The geometry is pure; drawGarden only paints what gardenPolygons lists.
import type { Garden, GardenBlock } from './api/records'

export const canvasWidth = 940
export const canvasHeight = 536

const halfTileWidth = 24
const halfTileHeight = 10
const blockHeight = 16
const firstBaseLine = 177

export interface Tile {
  x: number
  z: number
}

export type Point = readonly [number, number]

export interface MaterialColours {
  top: string
  left: string
  right: string
}

// In the order of the tool bar.
export const materials: readonly GardenBlock[] = ['slate', 'sand', 'moss', 'clay', 'bloom']

export const materialColours: Readonly<Record<GardenBlock, MaterialColours>> = {
  slate: { top: '#8f9ec8', left: '#465374', right: '#5c6b92' },
  sand: { top: '#f2d9a0', left: '#ab8057', right: '#ca9f6c' },
  moss: { top: '#a9dba1', left: '#4b886f', right: '#72ad86' },
  clay: { top: '#f3a68e', left: '#a75e66', right: '#c67b77' },
  bloom: { top: '#dec2f5', left: '#8867ad', right: '#ad89cb' },
}

export interface GardenPolygon {
  tile: Tile
  points: Point[]
  fill: string
  stroke: string
  lineWidth: number
}

const outline = 'rgba(26, 37, 58, 0.33)'
const selectedOutline = '#fff7cd'

function columnHeight(garden: Garden, x: number, z: number): number {
  const { side } = garden
  if (x < 0 || z < 0 || x >= side || z >= side) return 0
  return garden.world.columns[z * side + x]?.length ?? 0
}

// Every face to paint, back to front: tiles by diagonal, each column bottom up. Faces hidden by a neighbour as
// tall as the block are left out, and so are their hits.
export function gardenPolygons(garden: Garden, selected: Tile, width = canvasWidth): GardenPolygon[] {
  const { side } = garden
  const polygons: GardenPolygon[] = []
  for (let d = 0; d <= 2 * side - 2; d += 1) {
    for (let x = Math.max(0, d - side + 1); x <= Math.min(side - 1, d); x += 1) {
      const z = d - x
      const tile = { x, z }
      const cx = width / 2 + (x - z) * halfTileWidth
      const by = firstBaseLine + d * halfTileHeight
      const rightHeight = columnHeight(garden, x + 1, z)
      const frontHeight = columnHeight(garden, x, z + 1)
      const column = garden.world.columns[z * side + x] ?? []
      const isSelected = selected.x === x && selected.z === z
      column.forEach((block, level) => {
        const colours = materialColours[block]
        const y = by - (level + 1) * blockHeight
        const front: Point = [cx, y + halfTileHeight]
        const left: Point = [cx - halfTileWidth, y]
        const right: Point = [cx + halfTileWidth, y]
        const bottom: Point = [cx, y + halfTileHeight + blockHeight]
        const face = (points: Point[], fill: string, top = false) =>
          polygons.push({
            tile,
            points,
            fill,
            stroke: top && isSelected ? selectedOutline : outline,
            lineWidth: top && isSelected ? 2.5 : 1,
          })
        if (level >= frontHeight) face([front, left, [cx - halfTileWidth, y + blockHeight], bottom], colours.left)
        if (level >= rightHeight) face([front, right, [cx + halfTileWidth, y + blockHeight], bottom], colours.right)
        if (level === column.length - 1) face([[cx, y - halfTileHeight], right, front, left], colours.top, true)
      })
    }
  }
  return polygons
}

// Inside or on the edge: the point is never on both sides of the polygon's edges.
function contains(points: Point[], px: number, py: number): boolean {
  let positive = false
  let negative = false
  points.forEach(([ax, ay], index) => {
    const [bx, by] = points[(index + 1) % points.length]!
    const cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
    if (cross > 0) positive = true
    if (cross < 0) negative = true
  })
  return !(positive && negative)
}

export type HitTest = (px: number, py: number) => Tile | null

// The tile of the last-drawn face under the point: what is drawn last is in front.
export function hitTestOf(polygons: GardenPolygon[]): HitTest {
  return (px, py) => {
    for (let index = polygons.length - 1; index >= 0; index -= 1) {
      const polygon = polygons[index]!
      if (contains(polygon.points, px, py)) return polygon.tile
    }
    return null
  }
}

export const noHits: HitTest = () => null

// Paints the garden and answers its hit test; without a 2-D context nothing is drawn and nothing is hit.
export function drawGarden(canvas: HTMLCanvasElement, garden: Garden, selected: Tile): HitTest {
  const context = canvas.getContext('2d')
  if (!context) return noHits
  const { width, height } = canvas
  const sky = context.createLinearGradient(0, 0, 0, height)
  sky.addColorStop(0, '#16273f')
  sky.addColorStop(0.55, '#254761')
  sky.addColorStop(1, '#326372')
  context.fillStyle = sky
  context.fillRect(0, 0, width, height)

  context.strokeStyle = 'rgba(153, 223, 218, 0.13)'
  context.lineWidth = 1
  for (let ring = 0; ring < 5; ring += 1) {
    context.beginPath()
    context.ellipse(width / 2, 344, 306 + 41 * ring, 92 + 21 * ring, 0, 0, Math.PI * 2)
    context.stroke()
  }

  const polygons = gardenPolygons(garden, selected, width)
  for (const polygon of polygons) {
    context.beginPath()
    polygon.points.forEach(([px, py], index) => (index === 0 ? context.moveTo(px, py) : context.lineTo(px, py)))
    context.closePath()
    context.fillStyle = polygon.fill
    context.fill()
    context.strokeStyle = polygon.stroke
    context.lineWidth = polygon.lineWidth
    context.stroke()
  }
  return hitTestOf(polygons)
}

const moves: Readonly<Record<string, readonly [number, number]>> = {
  ArrowUp: [-1, -1],
  ArrowDown: [1, 1],
  ArrowLeft: [-1, 1],
  ArrowRight: [1, -1],
  w: [0, -1],
  s: [0, 1],
  a: [-1, 0],
  d: [1, 0],
}

function clamp(value: number, side: number): number {
  return Math.min(side - 1, Math.max(0, value))
}

// The tile a movement key leads to, each axis kept inside the garden; null for any other key.
export function movedTile(tile: Tile, key: string, side: number): Tile | null {
  const move = moves[key]
  if (!move) return null
  return { x: clamp(tile.x + move[0], side), z: clamp(tile.z + move[1], side) }
}
