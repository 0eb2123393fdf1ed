"""How packets reach the client: the in-process bridge or the developer-mode socket."""
