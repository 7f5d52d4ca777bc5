// The sidebar's three groups of sections; the top bar names the group of the current section.
import type { SectionId } from './store'

export interface NavGroup {
  labelKey: string
  entries: { id: SectionId; labelKey: string }[]
}

export const navGroups: readonly NavGroup[] = [
  {
    labelKey: 'nav.play',
    entries: [
      { id: 'dashboard', labelKey: 'nav.home' },
      { id: 'minecraft', labelKey: 'nav.minecraft' },
      { id: 'bedrock', labelKey: 'nav.bedrock' },
      { id: 'instances', labelKey: 'nav.instances' },
      { id: 'voxmere', labelKey: 'nav.voxmere' },
    ],
  },
  {
    labelKey: 'nav.create',
    entries: [
      { id: 'mods', labelKey: 'nav.mods' },
      { id: 'modpacks', labelKey: 'nav.modpacks' },
      { id: 'servers', labelKey: 'nav.servers' },
    ],
  },
  {
    labelKey: 'nav.tools',
    entries: [
      { id: 'assistant', labelKey: 'nav.assistant' },
      { id: 'downloads', labelKey: 'nav.downloads' },
      { id: 'settings', labelKey: 'nav.settings' },
    ],
  },
]

export function findNavEntry(section: SectionId): { group: NavGroup; labelKey: string } | undefined {
  for (const group of navGroups) {
    const entry = group.entries.find((candidate) => candidate.id === section)
    if (entry) return { group, labelKey: entry.labelKey }
  }
  return undefined
}
