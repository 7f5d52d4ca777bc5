import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { MessageBoxRequest } from '../api/bridge'
import type { Instance, McVersion } from '../api/records'
import { reloadIntervalMs } from '../composables/useReloadWhile'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { sampleInstance, sampleSettings, sampleSystem } from '../testing/records'
import { ownDirection } from '../testing/textDirection'
import { button, toasts } from '../testing/viewQueries'

const versions: McVersion[] = [
  { id: '1.21.4', versionType: 'release', releaseTime: null, installed: true },
  { id: '1.20.4', versionType: 'release', releaseTime: null, installed: false },
]

// The reads of the list the view makes as it opens, before anything the test does.
const readOnOpening = 1

// A fresh store bound to a fake host that answers message boxes with the queued button indexes (null when
// nothing is queued: a dismissed box), with the view mounted over it.
async function mountInstances(instances: Instance[], handlers: Record<string, Handler> = {}, boxAnswers: (number | null)[] = []) {
  vi.resetModules()
  const host = createFakeHost({ instances_list: () => instances, ...handlers })
  const boxes: MessageBoxRequest[] = []
  host.messageBox = async (box) => {
    boxes.push(box)
    return boxAnswers.shift() ?? null
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.settings = sampleSettings({ defaultMemoryMb: 3072 })
  store.state.versions = versions
  store.state.instances = instances
  const { default: InstancesView } = await import('./InstancesView.vue')
  const wrapper = mount(InstancesView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper, boxes }
}

function created(instance: Instance) {
  return { instance, needsInstall: false }
}

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('InstancesView', () => {
  it('creates a vanilla instance from the form and clears only the name', async () => {
    const made = sampleInstance('survival-1', 'Survival')
    const { host, store, wrapper } = await mountInstances([], { instance_create: () => created(made) })

    await button(wrapper, 'Create').trigger('click')
    expect(host.callsOf('instance_create')).toHaveLength(0)
    expect(toasts(store)).toEqual([['warning', 'Give the instance a name and choose a Minecraft version']])

    await wrapper.find('input[name="name"]').setValue('  Survival ')
    await wrapper.find('select[name="mcVersion"]').setValue('1.21.4')
    await button(wrapper, 'Create').trigger('click')
    await flushPromises()

    expect(host.callsOf('instance_create')).toEqual([
      { name: 'Survival', mcVersion: '1.21.4', loader: 'vanilla', loaderVersion: null, memoryMb: 3072 },
    ])
    expect(host.callsOf('loader_versions')).toHaveLength(0)
    expect((wrapper.find('input[name="name"]').element as HTMLInputElement).value).toBe('')
    expect((wrapper.find('select[name="mcVersion"]').element as HTMLSelectElement).value).toBe('1.21.4')
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
  })

  it('selects the first stable loader build and sends an emptied memory field as empty text', async () => {
    const refusal = 'invalid args `memoryMb` for command `instance_create`: invalid type: string "", expected u32'
    const { host, store, wrapper } = await mountInstances([], {
      loader_versions: () => [
        { loader: 'fabric', version: '0.17.0-beta.1', stable: false },
        { loader: 'fabric', version: '0.16.9', stable: true },
      ],
      instance_create: () => {
        throw refusal
      },
    })
    await wrapper.find('input[name="name"]').setValue('Modded')
    await wrapper.find('select[name="mcVersion"]').setValue('1.20.4')
    await wrapper.find('select[name="loader"]').setValue('fabric')
    await flushPromises()

    expect(host.callsOf('loader_versions')).toEqual([{ loader: 'fabric', mcVersion: '1.20.4' }])
    const builds = wrapper.find('select[name="loaderVersion"]')
    expect((builds.element as HTMLSelectElement).value).toBe('0.16.9')
    expect(builds.text()).toContain('0.17.0-beta.1 (pre-release)')

    await wrapper.find('input[name="memoryMb"]').setValue('')
    await button(wrapper, 'Create').trigger('click')
    await flushPromises()
    expect(host.callsOf('instance_create')).toEqual([
      { name: 'Modded', mcVersion: '1.20.4', loader: 'fabric', loaderVersion: '0.16.9', memoryMb: '' },
    ])
    expect(toasts(store)).toEqual([['error', refusal]])
    expect((wrapper.find('input[name="name"]').element as HTMLInputElement).value).toBe('Modded')
  })

  it('refuses a modded instance without a loader version when the list could not be read', async () => {
    const { host, store, wrapper } = await mountInstances([], {
      loader_versions: () => {
        throw { code: 'http_status', message: 'HTTP 503', detail: '503 from https://meta.fabricmc.net' }
      },
    })
    await wrapper.find('input[name="name"]').setValue('Modded')
    await wrapper.find('select[name="mcVersion"]').setValue('1.20.4')
    await wrapper.find('select[name="loader"]').setValue('quilt')
    await flushPromises()
    await button(wrapper, 'Create').trigger('click')

    expect(toasts(store)).toEqual([
      ['error', 'HTTP 503'],
      ['warning', 'Choose a loader version, or the instance would run vanilla'],
    ])
    expect(host.callsOf('instance_create')).toHaveLength(0)
  })

  it('saves edited memory and JVM arguments, and keeps the edits when the list reloads', async () => {
    const instance = { ...sampleInstance('survival-1', 'Survival'), notes: 'my notes', javaPath: '/opt/java' }
    const { host, store, wrapper } = await mountInstances([instance], { instance_update: () => instance })

    await wrapper.find('input[name="memoryMb"]').setValue('')
    await wrapper.findAll('input[name="memoryMb"]')[1]!.setValue('6144')
    await wrapper.find('input[name="jvmArgs"]').setValue('  -Xss4M   -XX:+UseG1GC ')
    await wrapper.find('input[name="javaPath"]').setValue('   ')
    await button(wrapper, 'Save').trigger('click')
    await flushPromises()

    expect(host.callsOf('instance_update')).toEqual([
      { id: 'survival-1', name: 'Survival', memoryMb: 6144, javaPath: null, jvmArgs: ['-Xss4M', '-XX:+UseG1GC'], notes: 'my notes' },
    ])
    expect(toasts(store)).toEqual([['success', 'Survival saved']])
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
    expect((wrapper.findAll('input[name="memoryMb"]')[1]!.element as HTMLInputElement).value).toBe('6144')

    await wrapper.findAll('input[name="memoryMb"]')[1]!.setValue('')
    await wrapper.find('input[name="jvmArgs"]').setValue('')
    await button(wrapper, 'Save').trigger('click')
    await flushPromises()
    expect(host.callsOf('instance_update')[1]).toMatchObject({ memoryMb: 512, jvmArgs: [] })
  })

  it('duplicates an instance and lists the copy', async () => {
    const source = sampleInstance('survival-1', 'Survival')
    const copy = { ...sampleInstance('survival-2', 'Survival (copy)'), notes: 'Copy of Survival' }
    let listed = [source]
    const { host, store, wrapper } = await mountInstances(listed, {
      instances_list: () => listed,
      instance_duplicate: () => {
        listed = [source, copy]
        return copy
      },
    })

    await button(wrapper, 'Duplicate').trigger('click')
    await flushPromises()

    expect(host.callsOf('instance_duplicate')).toEqual([{ id: 'survival-1' }])
    expect(toasts(store)).toEqual([['success', 'Duplicated as Survival (copy)']])
    expect(wrapper.findAll('[data-testid="instance-card"]').map((card) => card.find('.card-title').text())).toEqual([
      'Survival vanilla',
      'Survival (copy) vanilla',
    ])
  })

  it('deletes only when Yes is pressed in the message box', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    const { host, boxes, wrapper } = await mountInstances(
      [instance],
      { instance_delete: () => ({ backupPath: '/data/backups/instances/Survival-20260101T000000' }) },
      [1, null, 0],
    )

    for (let press = 0; press < 3; press += 1) {
      await button(wrapper, 'Remove').trigger('click')
      await flushPromises()
    }

    expect(boxes).toHaveLength(3)
    expect(boxes[0]).toEqual({
      title: 'Remove instance',
      message: "Remove \"Survival\"?\n\nThe folder is moved into the launcher's backups folder, not deleted permanently.",
      level: 'warning',
      buttons: ['Yes', 'No'],
      direction: 'ltr',
    })
    expect(host.callsOf('instance_delete')).toEqual([{ id: 'survival-1', deleteFiles: true }])
  })

  // A delete across disks takes seconds: the card used to keep every action on, Remove included.
  it('marks the instance and keeps its actions off until its delete answers', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    const answer = deferred<unknown>()
    const { host, store, wrapper } = await mountInstances([instance], { instance_delete: () => answer.promise }, [0])
    await button(wrapper, 'Remove').trigger('click')
    await flushPromises()

    const card = wrapper.find('[data-testid="instance-card"]')
    expect(card.find('[data-testid="removing"]').text()).toBe('Removing…')
    expect(card.attributes('aria-busy')).toBe('true')
    for (const name of ['launch', 'duplicate', 'export', 'remove', 'save', 'log'])
      expect(card.find(`button[name="${name}"]`).attributes('disabled'), name).toBeDefined()

    // The delete takes it off the list before its files move: a read meanwhile (the view opened again) keeps the card.
    host.handlers.instances_list = () => []
    await store.loadInstances()
    await flushPromises()
    expect(wrapper.find('[data-testid="instance-card"] [data-testid="removing"]').text()).toBe('Removing…')

    answer.resolve({ backupPath: '/data/backups/instances/Survival-20260101T000000', linkedTo: null })
    await flushPromises()
    expect(store.state.toasts.map(({ level, message, detail }) => [level, message, detail])).toEqual([
      ['success', 'Instance removed', 'Files moved to \u2066/data/backups/instances/Survival-20260101T000000\u2069'],
    ])
    expect(wrapper.findAll('[data-testid="instance-card"]')).toHaveLength(0)
    expect(host.callsOf('instance_delete')).toHaveLength(1)
  })

  // Only the link moves: the question and the toast used to say the files were moved into the backups.
  it('says for a linked instance that only the link moves and where its files stay', async () => {
    const instance = { ...sampleInstance('far-1', 'Far'), linkedTo: '/mnt/big/far' }
    const { boxes, store, wrapper } = await mountInstances(
      [instance],
      { instance_delete: () => ({ backupPath: '/data/backups/instances/Far-20260101T000000', linkedTo: '/mnt/big/far' }) },
      [0],
    )
    await button(wrapper, 'Remove').trigger('click')
    await flushPromises()

    expect(boxes[0]?.message).toBe(
      "Remove \"Far\"?\n\nIts folder is a link to \u2066/mnt/big/far\u2069. The link is moved into the launcher's backups folder; " +
        'the files in \u2066/mnt/big/far\u2069 stay where they are.',
    )
    expect(store.state.toasts.map(({ message, detail }) => [message, detail])).toEqual([
      ['Instance removed', 'The link was moved to \u2066/data/backups/instances/Far-20260101T000000\u2069. Its files stay in \u2066/mnt/big/far\u2069.'],
    ])
  })

  // The launcher sends a code and its values; the toast used to show its raw text, internal folder names and all.
  it('words a failed delete from its code and values and keeps the launcher text as the detail', async () => {
    const backupFolder = '/data/backups/instances'
    const detail = 'i/o error at /data/backups/instances/Survival-20260101T000000/saves/r.0.0.mca: No space left on device'
    const cases = [
      {
        failure: { code: 'delete_under_way', message: 'this instance is being removed already', detail: null, values: { id: 'survival-1' } },
        shown: ['"Survival" is being removed already. Wait for that to finish.', undefined],
      },
      {
        failure: {
          code: 'backup_disk_full', message: 'x', detail,
          values: { name: 'Survival', backupFolder, neededBytes: String(300 * 1048576), freeBytes: String(12 * 1048576) },
        },
        shown: [`There is not enough room in \u2066${backupFolder}\u2069 for "Survival": it needs 300 MB, and 12 MB is free. Nothing was removed.`, detail],
      },
      {
        failure: { code: 'backup_disk_full', message: 'x', detail, values: { name: 'Survival', backupFolder } },
        shown: [`There is not enough room in \u2066${backupFolder}\u2069 for "Survival". Nothing was removed.`, detail],
      },
      {
        failure: {
          code: 'backup_disk_full', message: 'x', detail,
          values: { name: 'Survival', backupFolder, neededFiles: '3012', freeFiles: '96' },
        },
        shown: [
          `There is not enough room in \u2066${backupFolder}\u2069 for "Survival": it holds 3012 files and folders, and that disk has room for only 96 more. Nothing was removed.`,
          detail,
        ],
      },
      {
        failure: { code: 'backup_failed', message: 'x', detail: 'i/o error', values: { name: 'Survival', backupFolder } },
        shown: [`Could not move "Survival" into \u2066${backupFolder}\u2069. Nothing was removed.`, 'i/o error'],
      },
      {
        failure: { code: 'backup_source_changed', message: 'x', detail: 'i/o error', values: { name: 'Survival', backupFolder } },
        shown: [
          `Could not move "Survival" into \u2066${backupFolder}\u2069: another program is writing in it. Close that program and try again. Nothing was removed.`,
          'i/o error',
        ],
      },
      {
        failure: {
          code: 'backup_disk_loses_files', message: 'x', detail: 'i/o error',
          values: { name: 'Survival', backupFolder, diskFolder: '/mnt/usb/backups/instances' },
        },
        shown: [
          `Could not move "Survival" into \u2066${backupFolder}\u2069: the disk at \u2066/mnt/usb/backups/instances\u2069 loses what a renamed folder holds, so nothing was renamed. Nothing was removed.`,
          'i/o error',
        ],
      },
      {
        failure: {
          code: 'backup_disk_holds_no_links', message: 'x', detail: 'i/o error',
          values: { name: 'Survival', backupFolder, link: 'saves', linkTarget: '/mnt/big/saves' },
        },
        shown: [
          `Could not move "Survival" into \u2066${backupFolder}\u2069: that disk cannot hold links, and \u2066saves\u2069 is a link to \u2066/mnt/big/saves\u2069. ` +
            'Remove or replace the link, or keep the backups on a disk that holds links. Nothing was removed.',
          'i/o error',
        ],
      },
      {
        failure: {
          code: 'backup_source_not_removable', message: 'x', detail: 'i/o error',
          values: { name: 'Survival', backupFolder, entry: 'server/world.dat' },
        },
        shown: [
          `Could not move "Survival" into \u2066${backupFolder}\u2069: you may not remove \u2066server/world.dat\u2069, which belongs to another user or is marked unchangeable, ` +
            'so it would stay behind after the copy. Remove it or make it yours, then try again. Nothing was removed.',
          'i/o error',
        ],
      },
      {
        failure: {
          code: 'backup_source_holds_mount', message: 'x', detail: 'i/o error',
          values: { name: 'Survival', backupFolder, mountPoint: 'mods' },
        },
        shown: [
          `Could not move "Survival" into \u2066${backupFolder}\u2069: another disk or a shared folder is mounted at \u2066mods\u2069, and its files belong elsewhere. ` +
            'Unmount it, then try again. Nothing was removed.',
          'i/o error',
        ],
      },
      {
        failure: { code: 'backup_source_is_mount_point', message: 'x', detail: 'i/o error', values: { name: 'Survival', backupFolder } },
        shown: [
          `Could not move "Survival" into \u2066${backupFolder}\u2069: its folder is itself a mount point (a disk or a folder mounted there), and a mounted folder cannot be moved. ` +
            'Unmount it, then try again. Nothing was removed.',
          'i/o error',
        ],
      },
      {
        failure: { code: 'backup_quota_exceeded', message: 'x', detail: 'Disk quota exceeded', values: { name: 'Survival', backupFolder } },
        shown: [`"Survival" does not fit in \u2066${backupFolder}\u2069: the disk quota there is used up.`, 'Disk quota exceeded'],
      },
      {
        failure: {
          code: 'delete_unfinished', message: 'x', detail: 'i/o error',
          values: { name: 'Survival', backupFolder, waitingFolder: '/data/instances/.orvane-moving' },
        },
        shown: [
          `"Survival" is no longer listed. Its files wait in \u2066/data/instances/.orvane-moving\u2069, and the next start of the launcher moves them into \u2066${backupFolder}\u2069.`,
          'i/o error',
        ],
      },
      // The launcher's English sentence showed in every language.
      {
        failure: { code: 'instance_running', message: 'close the game before deleting this instance', detail: null },
        shown: ['Close the game of "Survival" before removing it. Nothing was removed.', undefined],
      },
    ]
    for (const { failure, shown } of cases) {
      const { store, wrapper } = await mountInstances(
        [sampleInstance('survival-1', 'Survival')],
        {
          instance_delete: () => {
            throw failure
          },
        },
        [0],
      )
      await button(wrapper, 'Remove').trigger('click')
      await flushPromises()
      expect(store.state.toasts.map(({ level, message, detail }) => [level, message, detail]), failure.code).toEqual([['error', ...shown]])
      expect(wrapper.find('button[name="remove"]').attributes('disabled'), 'Remove comes back').toBeUndefined()
      wrapper.unmount()
    }
  })

  // The list used to be read again only after a delete that worked: an instance a later failure had left off the
  // launcher's list stayed on the page, with its actions back, for the player to pick again.
  it.each([
    { case: 'a failure after the unlisting', failure: { code: 'delete_unfinished', message: 'x', detail: null, values: { backupFolder: '/b', waitingFolder: '/w' } }, listed: false },
    { case: 'a refusal', failure: { code: 'instance_running', message: 'close the game first', detail: null }, listed: true },
  ])('reads the list again after $case and shows the instance as the launcher lists it', async ({ failure, listed }) => {
    const survival = sampleInstance('survival-1', 'Survival')
    const other = sampleInstance('other-1', 'Other')
    let answer = [survival, other]
    const { host, store, wrapper } = await mountInstances(
      answer,
      {
        instances_list: () => answer,
        instance_delete: () => {
          if (!listed) answer = [other]
          throw failure
        },
      },
      [0],
    )
    await wrapper.findAll('button[name="remove"]')[0]!.trigger('click')
    await flushPromises()

    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
    expect(wrapper.findAll('[data-testid="instance-card"] .card-title bdi').map((name) => name.text())).toEqual(
      listed ? ['Survival', 'Other'] : ['Other'],
    )
    expect(store.instanceSelectable('survival-1')).toBe(listed)
    expect(store.state.toasts.map(({ level }) => level)).toEqual(['error'])
  })

  it('offers the version install instead of launch until the version is installed', async () => {
    const instance = { ...sampleInstance('modded-1', 'Modded'), ready: false, loader: 'fabric', loaderVersion: '0.16.9' }
    const { store, wrapper } = await mountInstances([instance])
    const install = wrapper.find('button[name="install"]')
    expect(wrapper.find('button[name="launch"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('Version not installed')
    expect(wrapper.text()).toContain('Minecraft 1.21.4 · loader 0.16.9 · played 0s')

    store.state.installing = '1.21.4:fabric'
    await flushPromises()
    expect(install.attributes('disabled')).toBeDefined()
    expect(install.text()).toBe('Installing…')
  })

  it('notes that Forge and NeoForge need their loader installed and installs it through the official installer', async () => {
    const instance = { ...sampleInstance('forge-1', 'Forged'), ready: false, loader: 'forge', loaderVersion: '49.0.1' }
    const { host, store, wrapper } = await mountInstances([instance], {
      version_install: () => ({ versionId: '1.21.4-forge-49.0.1', filesDownloaded: 4, bytes: 0, method: 'installer' }),
    })
    expect(wrapper.text()).toContain(
      'Forge and NeoForge instances need their loader installed from the Minecraft page before the first launch.',
    )
    await wrapper.find('button[name="install"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('version_install')).toEqual([{ mcVersion: '1.21.4', loader: 'forge', loaderVersion: '49.0.1' }])
    expect(store.state.toasts.map((toast) => [toast.message, toast.detail])).toContainEqual([
      '1.21.4-forge-49.0.1 installed',
      "Installed by the loader's own official installer",
    ])
  })

  it('launches once: the button stays disabled while the launch runs and while the game runs', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    let listed = [instance]
    const launched = deferred<unknown>()
    const { host, store, wrapper } = await mountInstances(listed, {
      instances_list: () => listed,
      instance_launch: () => launched.promise,
    })
    const launchButton = wrapper.find('button[name="launch"]')

    await launchButton.trigger('click')
    expect(launchButton.attributes('disabled')).toBeDefined()
    await launchButton.trigger('click')
    expect(host.callsOf('instance_launch')).toEqual([{ id: 'survival-1' }])

    listed = [{ ...instance, running: true }]
    launched.resolve({ pid: 4242, commandPreview: 'java -Xmx4096M net.minecraft.client.main.Main' })
    await flushPromises()
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['success', 'Minecraft is starting', 'PID 4242'],
    ])
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
    expect(wrapper.text()).toContain('Running')
    expect(wrapper.find('button[name="launch"]').attributes('disabled')).toBeDefined()
  })

  // Launched by orvane-cmd or a second launcher, a game showed as stopped with Launch enabled, and Launch ran it a
  // second time. The list answers it running; the view reads the list again when the player returns to the window.
  it('shows a game another process runs as running with Launch disabled, read again when the player comes back', async () => {
    let listed = [sampleInstance('survival-1', 'Survival')]
    const { host, wrapper } = await mountInstances(listed, { instances_list: () => listed })
    expect(wrapper.find('button[name="launch"]').attributes('disabled')).toBeUndefined()

    listed = [{ ...listed[0]!, running: true }]
    document.dispatchEvent(new Event('visibilitychange'))
    await flushPromises()
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
    expect(wrapper.text()).toContain('Running')
    expect(wrapper.find('button[name="launch"]').attributes('disabled')).toBeDefined()
  })

  // Launched by orvane-cmd or another launcher window meanwhile, the game's launch was refused as already running,
  // and the card still showed it stopped with Launch on until the player left the view.
  it('reads the list again after a launch refused as already running, so the card shows the run', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    let listed = [instance]
    const { host, store, wrapper } = await mountInstances(listed, {
      instances_list: () => listed,
      instance_launch: () => {
        listed = [{ ...instance, running: true, runsElsewhere: true }]
        throw {
          code: 'already_running',
          message: 'Survival is already running',
          detail: 'held by processes 4242 (java), 4250 (java-wrapper)',
          values: { name: 'Survival', holders: '4242 (java), 4250 (java-wrapper)', holderCount: '2' },
        }
      },
    })

    await button(wrapper, 'Launch').trigger('click')
    await flushPromises()

    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
    expect(wrapper.text()).toContain('Running')
    expect(wrapper.find('button[name="launch"]').attributes('disabled')).toBeDefined()
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['error', '"Survival" is already running.', 'Held by processes \u20664242 (java), 4250 (java-wrapper)\u2069.'],
    ])
  })

  it('shows an instance another process deletes as being removed, not running, with Launch off', async () => {
    const { wrapper } = await mountInstances([{ ...sampleInstance('survival-1', 'Survival'), deleting: true }])
    const card = wrapper.get('[data-testid="instance-card"]')
    expect(card.get('[data-testid="removing"]').text()).toBe('Removing…')
    expect(card.text()).not.toContain('Running')
    expect(card.get('button[name="launch"]').attributes('disabled')).toBeDefined()
    expect(card.get('button[name="remove"]').attributes('disabled')).toBeDefined()
  })

  // The view showed the list as read at start: an instance another process had begun deleting since kept Launch,
  // Duplicate, Export and Remove on.
  it('reads the list as it opens, so an instance another process began deleting shows as being removed', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    const { host, wrapper } = await mountInstances([instance], { instances_list: () => [{ ...instance, deleting: true }] })

    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening)
    const card = wrapper.get('[data-testid="instance-card"]')
    expect(card.get('[data-testid="removing"]').text()).toBe('Removing…')
    for (const name of ['launch', 'duplicate', 'export', 'remove'])
      expect(card.get(`button[name="${name}"]`).attributes('disabled'), name).toBeDefined()
  })

  // Nothing tells this window when another process's delete ends: the card said "Removing…" until something else
  // read the list.
  it.each([
    { case: 'its delete ends', answers: [true, true, 'gone'], reads: 3, cardLeft: false, errors: 0 },
    { case: 'its delete is refused', answers: [true, false], reads: 2, cardLeft: true, errors: 0 },
    { case: 'a read fails', answers: [true, 'fails'], reads: 2, cardLeft: true, errors: 1 },
  ])('reads the list every few seconds while a card is removed elsewhere, and stops once $case', async ({ answers, reads, cardLeft, errors }) => {
    vi.useFakeTimers()
    const instance = sampleInstance('survival-1', 'Survival')
    let read = 0
    const { host, store, wrapper } = await mountInstances([instance], {
      instances_list: () => {
        const answer = answers[Math.min(read++, answers.length - 1)]
        if (answer === 'fails') throw { code: 'io', message: 'I/O error', detail: null }
        return answer === 'gone' ? [] : [{ ...instance, deleting: answer }]
      },
    })
    expect(wrapper.get('[data-testid="removing"]').text()).toBe('Removing…')

    for (let tick = 0; tick < 5; tick += 1) {
      vi.advanceTimersByTime(reloadIntervalMs)
      await flushPromises()
    }
    expect(host.callsOf('instances_list')).toHaveLength(reads)
    expect(wrapper.find('[data-testid="instance-card"]').exists()).toBe(cardLeft)
    expect(store.state.toasts.filter((toast) => toast.level === 'error')).toHaveLength(errors)
  })

  it('stops reading the list when the view closes', async () => {
    vi.useFakeTimers()
    const deleting = { ...sampleInstance('survival-1', 'Survival'), deleting: true }
    const { host, wrapper } = await mountInstances([deleting])
    vi.advanceTimersByTime(reloadIntervalMs)
    await flushPromises()
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)

    wrapper.unmount()
    vi.advanceTimersByTime(5 * reloadIntervalMs)
    await flushPromises()
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
  })

  // The toast took its direction from its first letter: in Arabic the name opening the sentence laid it out left to
  // right, its full stop on the wrong side.
  it.each([
    { language: 'ar', name: 'Survival', shown: '"Survival" قيد التشغيل بالفعل.', direction: 'rtl' },
    { language: 'ar', name: 'البقاء', shown: '"البقاء" قيد التشغيل بالفعل.', direction: 'rtl' },
    { language: 'en', name: 'Survival', shown: '"Survival" is already running.', direction: 'ltr' },
  ])('lays out the already-running toast in the page direction ($language, $name)', async ({ language, name, shown, direction }) => {
    const instance = sampleInstance('survival-1', name)
    const { wrapper } = await mountInstances([instance], {
      instance_launch: () => {
        throw { code: 'already_running', message: `${name} is already running`, detail: null, values: { name } }
      },
    })
    const { setLanguage } = await import('../i18n')
    const { default: ToastStack } = await import('../components/ToastStack.vue')
    const toastStack = mount(ToastStack, { attachTo: document.body })
    try {
      await setLanguage(language)
      await wrapper.get('button[name="launch"]').trigger('click')
      await flushPromises()

      const message = toastStack.get('.toast-message')
      expect(message.text().replace(/[\u2066-\u2069]/g, '')).toBe(shown)
      expect(ownDirection(message.element)).toBe(direction)
    } finally {
      toastStack.unmount()
      await setLanguage('en')
    }
  })

  it('shows a refused launch with its message and detail and lets the user try again', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    const { host, store, wrapper } = await mountInstances([instance], {
      instance_launch: () => {
        throw { code: 'java_too_old', message: 'Java 17 is too old', detail: 'Minecraft 1.21.4 needs Java 21' }
      },
    })

    await button(wrapper, 'Launch').trigger('click')
    await flushPromises()

    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['error', 'Java 17 is too old', 'Minecraft 1.21.4 needs Java 21'],
    ])
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening)
    expect(wrapper.find('button[name="launch"]').attributes('disabled')).toBeUndefined()
  })

  it('shows the last 60 output lines while the game runs and closes the pane when it exits', async () => {
    const running = { ...sampleInstance('survival-1', 'Survival'), running: true }
    const idle = sampleInstance('idle-1', 'Idle')
    let listed = [running, idle]
    const { host, store, wrapper } = await mountInstances(listed, {
      instances_list: () => listed,
      system_info: () => sampleSystem(),
      settings_get: () => sampleSettings(),
      activity_recent: () => [],
      auth_status: () => null,
      minecraft_versions: () => versions,
      download_tasks: () => [],
    })
    await store.initialize()
    await flushPromises()

    for (let index = 0; index < 70; index += 1) {
      host.emit('game:log', { instanceId: 'survival-1', line: `line ${index}`, stream: index % 2 ? 'stderr' : 'stdout' })
    }
    host.emit('game:log', { instanceId: 'idle-1', line: 'left over from an earlier run', stream: 'stdout' })
    await flushPromises()

    const panes = wrapper.findAll('[data-testid="live-output"]')
    expect(panes).toHaveLength(1)
    const shown = panes[0]!.text().split('\n')
    expect(shown).toHaveLength(60)
    expect([shown[0], shown[59]]).toEqual(['line 10', 'line 69'])

    listed = [{ ...running, running: false }, idle]
    host.emit('game:exited', { instanceId: 'survival-1', code: 0, success: true, seconds: 12 })
    await flushPromises()
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toEqual([['info', 'Survival closed after 12s']])
    expect(wrapper.find('[data-testid="live-output"]').exists()).toBe(false)
    expect(wrapper.find('button[name="launch"]').attributes('disabled')).toBeUndefined()
  })

  it('shows the log tail of the instance on demand', async () => {
    const instance = sampleInstance('survival-1', 'Survival')
    const { host, wrapper } = await mountInstances([instance], { instance_log_tail: () => 'line 1\nline 2' })

    await button(wrapper, 'Show log').trigger('click')
    await flushPromises()
    expect(host.callsOf('instance_log_tail')).toEqual([{ id: 'survival-1', lines: 200 }])
    expect(wrapper.find('[data-testid="log-tail"]').text()).toBe('line 1\nline 2')

    await button(wrapper, 'Hide log').trigger('click')
    expect(wrapper.find('[data-testid="log-tail"]').exists()).toBe(false)
  })
})

describe('InstancesView archives', () => {
  it('offers a file name made from the instance name and version', async () => {
    const { exportFileName } = await import('../instanceArchives')
    const cases: [string, string, string][] = [
      ['My World!', '1.21.4', 'my-world-1.21.4.zip'],
      ['--Hello--', '1.20.1', 'hello-1.20.1.zip'],
      ['Ünïcode  &  more', '1.8.9', 'n-code-more-1.8.9.zip'],
    ]
    for (const [name, version, file] of cases) expect(exportFileName(name, version)).toBe(file)
  })

  it('exports to the chosen path, toasts the summary and stops quietly when the dialog is cancelled', async () => {
    const instance = { ...sampleInstance('hello-1', '--Hello--'), mcVersion: '1.20.1' }
    const { host, store, wrapper } = await mountInstances([instance], {
      instance_export: () => ({ path: '/tmp/out/hello.zip', files: 12, bytes: 1536 }),
    })
    const requests: unknown[] = []
    const answers: (string | null)[] = [null, '/tmp/out/hello.zip']
    host.saveFile = async (request) => {
      requests.push(request)
      return answers.shift() ?? null
    }

    await button(wrapper, 'Export').trigger('click')
    await flushPromises()
    expect(host.callsOf('instance_export')).toHaveLength(0)
    expect(store.state.toasts).toHaveLength(0)

    await button(wrapper, 'Export').trigger('click')
    await flushPromises()
    expect(requests[1]).toEqual({
      title: 'Export instance',
      defaultPath: 'hello-1.20.1.zip',
      filters: [{ name: 'Orvane instance archive', extensions: ['zip'] }],
    })
    expect(host.callsOf('instance_export')).toEqual([{ id: 'hello-1', destPath: '/tmp/out/hello.zip' }])
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['success', 'Instance exported', '12 files · 1.5 kB'],
    ])
    expect(button(wrapper, 'Export').attributes('disabled')).toBeUndefined()
  })

  it('shows an export failure with its detail and frees the button', async () => {
    const { host, store, wrapper } = await mountInstances([sampleInstance('a-1', 'A')], {
      instance_export: () => {
        throw { code: 'io', message: 'I/O error', detail: '/full/disk' }
      },
    })
    host.saveFile = async () => '/tmp/a.zip'
    await button(wrapper, 'Export').trigger('click')
    await flushPromises()
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['error', 'I/O error', '/full/disk'],
    ])
    expect(button(wrapper, 'Export').attributes('disabled')).toBeUndefined()
  })

  const manifest = {
    format: 1,
    appVersion: '1.0.0',
    exportedAt: '2026-01-01T00:00:00Z',
    name: 'Shared',
    mcVersion: '1.20.1',
    loader: 'fabric',
    loaderVersion: '0.15.0',
    memoryMb: 2048,
    jvmArgs: [],
    notes: '',
  }

  it('imports after the player confirms what the archive holds, then reloads the list', async () => {
    const imported = sampleInstance('shared-1', 'Shared')
    const { host, store, wrapper, boxes } = await mountInstances(
      [],
      { instance_archive_inspect: () => manifest, instance_import: () => imported },
      [0],
    )
    const opened: unknown[] = []
    host.openFile = async (request) => {
      opened.push(request)
      return '/tmp/shared.zip'
    }
    await button(wrapper, 'Import archive').trigger('click')
    await flushPromises()

    expect(opened).toEqual([{ title: 'Import an instance archive', filters: [{ name: 'Orvane instance archive', extensions: ['zip'] }] }])
    expect(host.callsOf('instance_archive_inspect')).toEqual([{ path: '/tmp/shared.zip' }])
    expect(boxes).toHaveLength(1)
    expect(boxes[0]).toMatchObject({ title: 'Import instance', level: 'info', buttons: ['Yes', 'No'] })
    expect(boxes[0]?.message).toContain('Import "Shared"?\n\nMinecraft 1.20.1 · fabric 0.15.0\n\n')
    expect(host.callsOf('instance_import')).toEqual([{ path: '/tmp/shared.zip', name: null }])
    expect(toasts(store)).toEqual([['success', 'Imported Shared']])
    expect(host.callsOf('instances_list')).toHaveLength(readOnOpening + 1)
    expect(button(wrapper, 'Import archive').attributes('disabled')).toBeUndefined()
  })

  it('imports nothing on No, on a cancelled dialog or when the inspection fails', async () => {
    const { host, store, wrapper, boxes } = await mountInstances(
      [],
      { instance_archive_inspect: () => ({ ...manifest, loaderVersion: null }), instance_import: () => null },
      [1],
    )
    const paths: (string | null)[] = [null, '/tmp/a.zip']
    host.openFile = async () => paths.shift() ?? null
    await button(wrapper, 'Import archive').trigger('click')
    await flushPromises()
    expect(host.callsOf('instance_archive_inspect')).toHaveLength(0)

    await button(wrapper, 'Import archive').trigger('click')
    await flushPromises()
    expect(boxes[0]?.message).toContain('Minecraft 1.20.1 · fabric\n\n')
    expect(host.callsOf('instance_import')).toHaveLength(0)
    expect(store.state.toasts).toHaveLength(0)

    host.handlers.instance_archive_inspect = () => {
      throw { code: 'invalid_input', message: 'invalid input: /tmp/b.zip is not a zip archive: Not a zip archive' }
    }
    host.openFile = async () => '/tmp/b.zip'
    await button(wrapper, 'Import archive').trigger('click')
    await flushPromises()
    expect(boxes).toHaveLength(1)
    expect(toasts(store)).toEqual([['error', 'invalid input: /tmp/b.zip is not a zip archive: Not a zip archive']])
    expect(button(wrapper, 'Import archive').attributes('disabled')).toBeUndefined()
  })
})
