// The mod loaders and the server programs the launcher installs: one list each, in the order every picker shows
// them. Their names are product names and read the same in every language.
import type { Loader, ServerSoftware } from './api/records'

export interface SoftwareOption<Id extends string> {
  id: Id
  label: string
}

export const loaderOptions: readonly SoftwareOption<Loader>[] = [
  { id: 'vanilla', label: 'Vanilla' },
  { id: 'fabric', label: 'Fabric' },
  { id: 'quilt', label: 'Quilt' },
  { id: 'forge', label: 'Forge' },
  { id: 'neoforge', label: 'NeoForge' },
]

// What mods and modpacks are made for: every loader but the plain game.
export const modLoaderOptions = loaderOptions.filter((option) => option.id !== 'vanilla')

export function loaderName(loader: Loader): string {
  return loaderOptions.find((option) => option.id === loader)?.label ?? loader
}

export const serverSoftwareOptions: readonly SoftwareOption<ServerSoftware>[] = [
  { id: 'vanilla', label: 'Vanilla' },
  { id: 'paper', label: 'Paper' },
  { id: 'purpur', label: 'Purpur' },
  { id: 'fabric', label: 'Fabric' },
]
