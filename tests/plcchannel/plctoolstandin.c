/* PLC programming tool stand-in: a Modbus RTU master on a serial port path.
 *   plctool_standin PORT SLAVE COUNT [FIRST]
 * writes COUNT holding registers from address 0 (FIRST, FIRST+7, ...), reads
 * them back and exits 0 when they match; prints what went wrong otherwise. */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s PORT SLAVE COUNT [FIRST]\n", argv[0]);
        return 1;
    }
    const int slave = atoi(argv[2]);
    const int count = atoi(argv[3]);
    const int first = argc > 4 ? atoi(argv[4]) : 100;
    if (count < 1 || count > 100)
        return 1;
    modbus_t *ctx = modbus_new_rtu(argv[1], 115200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, slave) != 0)
        return 2;
    modbus_set_response_timeout(ctx, 3, 0);
    if (getenv("PLCTOOL_DEBUG"))
        modbus_set_debug(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        fprintf(stderr, "connect: %s\n", modbus_strerror(errno));
        return 2;
    }
    uint16_t wrote[100], read[100];
    for (int i = 0; i < count; ++i)
        wrote[i] = (uint16_t)(first + 7 * i);
    int rc = 0;
    if (modbus_write_registers(ctx, 0, count, wrote) != count) {
        fprintf(stderr, "write: %s\n", modbus_strerror(errno));
        rc = 3;
    } else if (modbus_read_registers(ctx, 0, count, read) != count) {
        fprintf(stderr, "read: %s\n", modbus_strerror(errno));
        rc = 4;
    } else {
        for (int i = 0; i < count; ++i) {
            if (read[i] != wrote[i]) {
                fprintf(stderr, "register %d: %u, wrote %u\n", i, read[i], wrote[i]);
                rc = 5;
                break;
            }
        }
    }
    if (rc == 0)
        printf("ok %d\n", count);
    modbus_close(ctx);
    modbus_free(ctx);
    return rc;
}
