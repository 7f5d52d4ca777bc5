// Small valid records for tests.
import type { Instance, SearchHit, SearchPage, Settings, SystemInfo } from '../api/records'

export function sampleSettings(overrides: Partial<Settings> = {}): Settings {
  return {
    theme: 'dark',
    accent: '#79dbbb',
    defaultMemoryMb: 4096,
    downloadConcurrency: 4,
    javaPath: null,
    showSnapshots: false,
    offlineUsername: 'Steve',
    aiEnabled: false,
    aiEndpoint: 'http://127.0.0.1:11434',
    aiModel: '',
    updateChannel: 'stable',
    updateMode: 'manual',
    confirmDestructiveActions: true,
    closeOnLaunch: false,
    ...overrides,
  }
}

export function sampleSystem(): SystemInfo {
  return {
    appVersion: '1.2.3',
    dataDir: '/data/OrvaneLauncher',
    schemaVersion: 1,
    hardware: {
      os: 'Linux',
      osVersion: '6.1',
      arch: 'x86_64',
      cpuBrand: 'CPU',
      physicalCores: 4,
      logicalCores: 8,
      totalMemoryMb: 16384,
      availableMemoryMb: 8192,
      gpu: null,
    },
    java: [],
    recommendedMemoryMb: 4096,
  }
}

export function sampleInstance(id: string, name: string): Instance {
  return {
    id,
    name,
    mcVersion: '1.21.4',
    loader: 'vanilla',
    loaderVersion: null,
    memoryMb: 4096,
    javaPath: null,
    jvmArgs: [],
    playtimeSeconds: 0,
    lastPlayedAt: null,
    createdAt: '2026-01-01T00:00:00Z',
    dir: `/data/instances/${id}`,
    notes: '',
    ready: true,
    running: false,
    runsElsewhere: false,
  }
}

// A catalogue hit with seven categories, so a view's cut to six shows.
export function sampleSearchHit(projectId: string, overrides: Partial<SearchHit> = {}): SearchHit {
  const title = overrides.title ?? projectId
  return {
    projectId,
    slug: projectId,
    title,
    description: `${title} does things`,
    projectType: 'mod',
    iconUrl: null,
    downloads: 15_400,
    follows: 0,
    versions: ['1.20.1'],
    categories: ['a', 'b', 'c', 'd', 'e', 'f', 'g'],
    author: 'someone',
    ...overrides,
  }
}

export function sampleSearchPage(hits: SearchHit[], total = hits.length): SearchPage {
  return { total, offset: 0, hits }
}
