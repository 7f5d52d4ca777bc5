import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Edit, Garden, GardenBlock } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { button } from '../testing/viewQueries'

// A garden of single sand blocks with a six-block moss column in the middle.
function sampleGarden(): Garden {
  const columns: GardenBlock[][] = Array.from({ length: 289 }, () => ['sand'])
  columns[8 * 17 + 8] = ['slate', 'slate', 'slate', 'slate', 'slate', 'moss']
  return { side: 17, maxHeight: 10, world: { version: 1, seed: 6173, columns } }
}

// Applies edits as the launcher does, refusing to take a foundation away.
function gardenHost(handlers: Record<string, Handler> = {}) {
  const garden = sampleGarden()
  return {
    garden,
    handlers: {
      voxmere_games: () => ({ tarrow: true, prototype: true }),
      voxmere_load: () => structuredClone(garden),
      voxmere_edit: (args: Record<string, unknown>) => {
        const { x, z, edit } = args as { x: number; z: number; edit: Edit }
        const column = garden.world.columns[z * 17 + x]!
        if (edit.kind === 'remove') {
          if (column.length === 1) throw { code: 'voxmere_edit', message: 'The foundation stays in place.', detail: null }
          column.pop()
        } else {
          column.push(edit.block)
        }
        return structuredClone(garden)
      },
      ...handlers,
    },
  }
}

// A 2-D context that paints nothing, so the view draws and keeps a hit test as it does in a browser.
function fakeContext() {
  const noop = () => undefined
  return {
    createLinearGradient: () => ({ addColorStop: noop }),
    fillRect: vi.fn(),
    beginPath: noop,
    ellipse: noop,
    stroke: noop,
    moveTo: noop,
    lineTo: noop,
    closePath: noop,
    fill: noop,
  }
}

async function mountVoxmere(handlers: Record<string, Handler>) {
  vi.resetModules()
  const host = createFakeHost(handlers)
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const { default: VoxmereView } = await import('./VoxmereView.vue')
  const wrapper = mount(VoxmereView, { attachTo: document.body })
  await flushPromises()
  return { host, wrapper }
}

type Mounted = Awaited<ReturnType<typeof mountVoxmere>>

async function openGarden(wrapper: Mounted['wrapper']) {
  await button(wrapper, 'Garden preview').trigger('click')
  await flushPromises()
}

function tileInfo(wrapper: Mounted['wrapper']) {
  return wrapper.find('[data-testid="tile-info"]').text()
}

afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

describe('VoxmereView', () => {
  it('enables only installed games and shows why a launch failed', async () => {
    const refusal = { code: 'voxmere_running', message: 'This Voxmere edition is already open.', detail: null }
    const { host, wrapper } = await mountVoxmere({
      voxmere_games: () => ({ tarrow: false, prototype: true }),
      voxmere_play: () => {
        throw refusal
      },
    })
    const tarrow = wrapper.find('button[aria-label="Voxmere Tarrow"]')
    const prototype = wrapper.find('button[aria-label="Voxmere · Prototype"]')
    expect(tarrow.attributes('disabled')).toBeDefined()
    expect(prototype.attributes('disabled')).toBeUndefined()
    expect(wrapper.text()).toContain('Use the setup program to install both editions.')

    await prototype.trigger('click')
    await flushPromises()
    expect(host.callsOf('voxmere_play')).toEqual([{ edition: 'prototype' }])
    expect(wrapper.find('[role="alert"]').text()).toBe('This Voxmere edition is already open.')
    expect(wrapper.text()).not.toContain('Use the setup program')
  })

  it('starts one launch at a time', async () => {
    const started = deferred<number>()
    const { host, wrapper } = await mountVoxmere({
      voxmere_games: () => ({ tarrow: true, prototype: true }),
      voxmere_play: () => started.promise,
    })
    await wrapper.find('button[aria-label="Voxmere Tarrow"]').trigger('click')
    expect(wrapper.find('button[aria-label="Voxmere · Prototype"]').attributes('disabled')).toBeDefined()
    await wrapper.find('button[aria-label="Voxmere · Prototype"]').trigger('click')
    started.resolve(41)
    await flushPromises()
    expect(host.callsOf('voxmere_play')).toEqual([{ edition: 'tarrow' }])
    expect(wrapper.find('button[aria-label="Voxmere · Prototype"]').attributes('disabled')).toBeUndefined()
    expect(wrapper.text()).not.toContain('Use the setup program')
  })

  it('edits the selected tile from the keys and the buttons', async () => {
    const { host, wrapper } = await mountVoxmere(gardenHost().handlers)
    expect(host.callsOf('voxmere_load')).toHaveLength(0)
    await openGarden(wrapper)
    expect(host.callsOf('voxmere_load')).toHaveLength(1)
    expect(tileInfo(wrapper)).toBe('Tile 9, 9 · 6/10 blocks · Moss')
    expect(wrapper.text()).toContain('Local world')

    const canvas = wrapper.find('canvas')
    await canvas.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    await canvas.trigger('keydown', { key: 'Enter', repeat: true })
    await flushPromises()
    expect(host.callsOf('voxmere_edit')).toEqual([{ x: 8, z: 8, edit: { kind: 'place', block: 'clay' } }])
    expect(tileInfo(wrapper)).toBe('Tile 9, 9 · 7/10 blocks · Clay')
    expect(wrapper.text()).toContain('Saved locally')

    await canvas.trigger('keydown', { key: 'ArrowRight' })
    await canvas.trigger('keydown', { key: 'd' })
    expect(tileInfo(wrapper)).toBe('Tile 11, 8 · 1/10 blocks · Sand')
    await button(wrapper, 'Bloom').trigger('click')
    await button(wrapper, 'Place Bloom').trigger('click')
    await flushPromises()
    expect(tileInfo(wrapper)).toBe('Tile 11, 8 · 2/10 blocks · Bloom')

    await button(wrapper, 'Remove').trigger('click')
    expect(button(wrapper, 'Remove').attributes('aria-pressed')).toBe('true')
    expect(button(wrapper, 'Bloom').attributes('aria-pressed')).toBe('false')
    await canvas.trigger('keydown', { key: ' ' })
    await flushPromises()
    expect(tileInfo(wrapper)).toBe('Tile 11, 8 · 1/10 blocks · Sand')
    expect(button(wrapper, 'Remove top block').attributes('disabled')).toBeDefined()
    expect(host.callsOf('voxmere_edit').slice(1)).toEqual([
      { x: 10, z: 7, edit: { kind: 'place', block: 'bloom' } },
      { x: 10, z: 7, edit: { kind: 'remove' } },
    ])
  })

  it('applies the tool to the tile clicked, the front column where one hides another', async () => {
    const context = fakeContext()
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D)
    const { host, wrapper } = await mountVoxmere(gardenHost().handlers)
    await openGarden(wrapper)
    expect(context.fillRect).toHaveBeenCalledWith(0, 0, 940, 536)

    const canvas = wrapper.find('canvas')
    // Displayed at half size: the click is scaled up to canvas pixels.
    vi.spyOn(canvas.element, 'getBoundingClientRect').mockReturnValue(new DOMRect(10, 20, 470, 268))
    // The top of tile (7, 7) lies behind the six-block centre column.
    await canvas.trigger('click', { clientX: 10 + 470 / 2, clientY: 20 + (177 + 140 - 16) / 2 })
    await flushPromises()
    expect(host.callsOf('voxmere_edit')).toEqual([{ x: 8, z: 8, edit: { kind: 'place', block: 'clay' } }])

    await button(wrapper, 'Remove').trigger('click')
    // Tile (0, 16), the left corner, standing alone.
    await canvas.trigger('click', { clientX: 10 + (470 - 16 * 24) / 2, clientY: 20 + (177 + 160 - 16) / 2 })
    await flushPromises()
    expect(host.callsOf('voxmere_edit')[1]).toEqual({ x: 0, z: 16, edit: { kind: 'remove' } })
    expect(wrapper.find('[role="alert"]').text()).toBe('The foundation stays in place.')
    expect(tileInfo(wrapper)).toBe('Tile 1, 17 · 1/10 blocks · Sand')

    // Far outside the island nothing is hit.
    await canvas.trigger('click', { clientX: 12, clientY: 22 })
    await flushPromises()
    expect(host.callsOf('voxmere_edit')).toHaveLength(2)
  })

  it('offers a retry when the garden cannot be loaded', async () => {
    let fail = true
    const { handlers } = gardenHost({
      voxmere_load: () => {
        if (fail) throw { code: 'voxmere_save', message: 'Voxmere save: The garden save must be a regular file.', detail: null }
        return sampleGarden()
      },
    })
    const { host, wrapper } = await mountVoxmere(handlers)
    await openGarden(wrapper)
    expect(wrapper.find('[role="alert"]').text()).toBe('Voxmere save: The garden save must be a regular file.')
    expect(wrapper.find('canvas').exists()).toBe(false)

    fail = false
    await button(wrapper, 'Retry').trigger('click')
    await flushPromises()
    expect(host.callsOf('voxmere_load')).toHaveLength(2)
    expect(wrapper.find('canvas').exists()).toBe(true)
    // Closing and opening again keeps the garden already loaded.
    await openGarden(wrapper)
    await openGarden(wrapper)
    expect(host.callsOf('voxmere_load')).toHaveLength(2)
  })
})
